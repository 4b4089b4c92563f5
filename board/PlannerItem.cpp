/*
 * Turns an item's times and caption into display text and keeps the parsed markup of its caption
 * and body. The text is built afresh on each call; only the parse results are cached, in mutable
 * members that the const getters refresh when their inputs differ. Setting a field therefore needs
 * no invalidation call, and Update() hands the item to its board, if it has one.
 */
#include "board/PlannerItem.h"

#include "board/BoardItems.h"
#include "board/Planner.h"

#include <QLocale>

namespace {
QFont itemFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    return f;
}

QString timeSeparator()
{
    // The first character that is neither letter nor space wins: "H:mm" gives ":", "HH.mm" gives
    // ".".
    const QString fmt = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : fmt) {
        if (!c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return QStringLiteral(":");
}

QString timeOfDay(const QTime &t, const QString &sep)
{
    // Only the minutes are padded: five past eight gives "8:05".
    return QString::number(t.hour()) + sep + QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
}
}

ItemProperties::ItemProperties()
    : CaptionFont(itemFont())
    , Font(itemFont())
{
}

PlannerItem::PlannerItem(const ItemProperties &props)
    : ItemProperties(props)
{
}

PlannerItem::~PlannerItem() = default;

Planner *PlannerItem::planner() const
{
    return m_home ? m_home->board() : nullptr;
}

void PlannerItem::Update()
{
    if (Planner *board = planner())
        board->updateItem(this);
}

QString PlannerItem::timeSpanText() const
{
    const QString sep = timeSeparator();
    QString s = timeOfDay(ItemRealStartTime.time(), sep);
    QString e = timeOfDay(ItemRealEndTime.time(), sep);
    // An item from 22:00 to 2:00 the next day gets both dates, as the times alone would seem to
    // run backwards.
    if (ItemRealStartTime.date() != ItemRealEndTime.date()) {
        const QLocale locale;
        s += QLatin1Char(' ') + locale.toString(ItemRealStartTime.date(), QLocale::ShortFormat);
        e += QLatin1Char(' ') + locale.toString(ItemRealEndTime.date(), QLocale::ShortFormat);
    }
    return s + QStringLiteral(" - ") + e;
}

QString PlannerItem::captionDisplayText() const
{
    switch (CaptionType) {
    case ctNone:
        return QString();
    case ctText:
        return CaptionText;
    case ctTime:
        return timeSpanText();
    case ctTimeText:
        return timeSpanText() + QLatin1Char(' ') + CaptionText;
    }
    return QString();
}

const ItemMarkup &PlannerItem::bodyMarkup() const
{
    // QStringList compares by shared data first: unchanged text costs nothing.
    if (!m_bodyParsed || m_bodySource != Text) {
        m_bodySource = Text;
        m_body = ItemMarkup::parse(Text);
        m_bodyParsed = true;
    }
    return m_body;
}

const ItemMarkup &PlannerItem::captionMarkup() const
{
    // Compares the inputs, not the finished text, so a hit also skips the locale formatting; the
    // flag forces the first parse, when the defaults could already match.
    if (m_captionParsed && m_capType == CaptionType && m_capText == CaptionText
        && m_capStart == ItemRealStartTime && m_capEnd == ItemRealEndTime)
        return m_caption;
    m_capType = CaptionType;
    m_capText = CaptionText;
    m_capStart = ItemRealStartTime;
    m_capEnd = ItemRealEndTime;
    m_caption = ItemMarkup::parse(captionDisplayText());
    m_captionParsed = true;
    return m_caption;
}
