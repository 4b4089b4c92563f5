#pragma once

#include <QStyledItemDelegate>

// Paints a cell's image (its decoration) centred at the image's own size and
// clipped to the cell, over the cell's normal background; never any text.
class CentredImageDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
