/*
 * Draws a cell whose only content is a picture, in two passes: the style paints the cell empty,
 * then the pixmap from the decoration role goes on top, centred and clipped. The size hint grows
 * to the image's size, so a view that fits its rows to their contents leaves room for it. Neither
 * method keeps state between calls.
 */
#include "orderinfo/CentredImageDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

void CentredImageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The background, selection and focus frame as any cell has them.
    opt.text.clear();
    // Cleared after initStyleOption, which fills text and icon in from the model.
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QVariant decoration = index.data(Qt::DecorationRole);
    if (!decoration.canConvert<QPixmap>())
        return;
    QPixmap image = decoration.value<QPixmap>();
    if (image.isNull())
        return;
    // A black image would vanish on a dark cell (the dark look): it is then
    // drawn in the cell's text colour instead.
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor ground = selected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base);
    if (ground.lightness() < 128) {
        QPixmap tinted(image.size());
        tinted.setDevicePixelRatio(image.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter p(&tinted);
        p.drawPixmap(0, 0, image);
        // SourceIn keeps the transparency of what is drawn already and takes only the colour from
        // the fill, so smooth edges stay smooth.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p.end();
        image = tinted;
    }
    // Logical size: a 32 x 32 pixmap with a device pixel ratio of 2 takes 16 x 16 here.
    const QSize size = image.deviceIndependentSize().toSize();
    QRect target(QPoint(0, 0), size);
    target.moveCenter(option.rect.center());
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->drawPixmap(target, image);
    painter->restore();
}

QSize CentredImageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>())
        hint = hint.expandedTo(decoration.value<QPixmap>().deviceIndependentSize().toSize());
    return hint;
}
