#include "app/DarkStyle.h"

#include "board/Contrast.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The blue in which Fusion marks a focused button or field on this palette
// (5.8:1 on the window colour); every other focus mark takes it too.
const QColor kFocus(65, 173, 255);
// The resting outline of a text field: 4:1 and more on the window colour
// and on the field's own, yet quieter than the text.
const QColor kFieldOutline(140, 140, 148);

// Fusion outlines radio buttons, check boxes and text fields in a shade of
// the window colour, which on a dark window is all but invisible (1.2:1). A
// light rim gives them the contrast of any other control mark (at least
// 3:1). Its focus mark of a radio button or check box, a faint tint, does no
// better (1.7:1): they get the solid ring that focused buttons have.
class DarkProxyStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_FrameFocusRect) {
            drawFocusRing(option, painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_FrameLineEdit) {
            drawFieldOutline(option, painter);
            return;
        }
        if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(indicatorRim(option), 1.2));
        const QRectF r = QRectF(option->rect).adjusted(0.6, 0.6, -0.6, -0.6);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(r);
        else
            painter->drawRoundedRect(r, 1.5, 1.5);
        painter->restore();
    }

private:
    static void drawFocusRing(const QStyleOption *option, QPainter *painter)
    {
        // As Fusion: a mark for the keyboard's focus only, not after a click.
        if (!(option->state & State_KeyboardFocusChange))
            return;
        QColor ring = kFocus;
        // On a selected table cell the blue would vanish into the selection:
        // there the ring takes the selection's text colour.
        const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
        const QColor ground = focus ? focus->backgroundColor : QColor();
        if (ground.isValid() && contrastRatio(ring, ground) < 3.0) {
            ring = option->palette.color(QPalette::HighlightedText);
            if (contrastRatio(ring, ground) < 3.0)
                ring = contrastRatio(Qt::white, ground) >= contrastRatio(Qt::black, ground) ? QColor(Qt::white)
                                                                                          : QColor(Qt::black);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ring, 2));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 2, 2);
        painter->restore();
    }

    static void drawFieldOutline(const QStyleOption *option, QPainter *painter)
    {
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        if (option->state & State_HasFocus) {
            // Fusion's one blue pixel replaces a rim just as light: a second
            // one inside makes the change of focus plain.
            painter->setPen(QPen(kFocus, 1));
            painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), 1.5, 1.5);
        } else if (option->state & State_Enabled) {
            painter->setPen(QPen(kFieldOutline, 1));
            painter->drawRoundedRect(r, 2, 2);
        }
        painter->restore();
    }

    static QColor indicatorRim(const QStyleOption *option)
    {
        if (!(option->state & State_Enabled))
            return option->palette.color(QPalette::Disabled, QPalette::WindowText);
        return QColor(170, 170, 178);
    }
};

} // namespace

void applyDarkStyle(QApplication &app)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new DarkProxyStyle(fusion));

    const QColor window(43, 43, 48);
    const QColor base(30, 30, 34);
    const QColor alternate(52, 52, 58);
    const QColor text(230, 230, 230);
    const QColor disabledText(127, 127, 127);
    // Placeholders and quiet notes are read, not disabled: 4.5:1 on the
    // field's colour and on the window's.
    const QColor placeholder(150, 150, 150);
    const QColor button(55, 55, 61);
    const QColor highlight(0, 120, 215);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 66));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Link, QColor(90, 170, 255));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(75, 75, 82));
    p.setColor(QPalette::Midlight, QColor(65, 65, 72));
    p.setColor(QPalette::Mid, QColor(40, 40, 44));
    p.setColor(QPalette::Dark, QColor(25, 25, 28));
    p.setColor(QPalette::Shadow, QColor(10, 10, 10));
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    app.setPalette(p);
}
