/*
 * Turns short marked-up texts into lines of styled runs, lays the runs out for a font and a width,
 * and paints the result or finds the link under a point. Parsing leaves a bold flag and a link
 * index on each run; layout turns the runs into placed static texts, and painting and link lookup
 * read only those, so layout has to come before either. Measuring and plain text work from the
 * parsed lines and need no layout. Font variants and finished layouts sit in two static caches
 * shared by all items without a lock, so these calls belong on one thread.
 */
#include "board/ItemMarkup.h"

#include <QHash>

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// Near the end of the text the view comes out shorter than the tag and cannot match, so callers
// need no bounds check. Tags in capitals match too.
bool startsWithAt(const QString &text, int pos, QLatin1String tag)
{
    return QStringView(text).mid(pos, tag.size()).compare(tag, Qt::CaseInsensitive) == 0;
}

// Parses one source text into lines; current is the line being filled.
void parseInto(const QString &text, QVector<ItemMarkup::Line> &lines, QStringList &links, bool &bold, int &link)
{
    // Text gathers here until the style or line changes. The flush has to come before bold, link
    // or lines are touched, or the text would take the style that follows it. It writes to the
    // last line, so lines must not be empty on entry; parse sees to that.
    QString pending;
    auto flush = [&]() {
        if (!pending.isEmpty()) {
            lines.last().append(ItemMarkup::Run{pending, bold, link});
            pending.clear();
        }
    };
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            if (startsWithAt(text, i, QLatin1String("<br>"))) {
                flush();
                lines.append(ItemMarkup::Line());
                i += 4;
                continue;
            }
            if (startsWithAt(text, i, QLatin1String("<b>"))) {
                flush();
                bold = true;
                i += 3;
                continue;
            }
            if (startsWithAt(text, i, QLatin1String("</b>"))) {
                flush();
                bold = false;
                i += 4;
                continue;
            }
            // Heading tags vanish without a flush, so the text on both sides stays in one run.
            if (startsWithAt(text, i, QLatin1String("<h1>"))) {
                i += 4;
                continue;
            }
            if (startsWithAt(text, i, QLatin1String("</h1>"))) {
                i += 5;
                continue;
            }
            if (startsWithAt(text, i, QLatin1String("</a>"))) {
                flush();
                link = -1;
                i += 4;
                continue;
            }
            if (startsWithAt(text, i, QLatin1String("<a href="))) {
                // The target lies between the first two double quotes; the tag
                // ends at the first '>' after them.
                const int q1 = int(text.indexOf(QLatin1Char('"'), i));
                const int firstClose = int(text.indexOf(QLatin1Char('>'), i));
                QString target;
                int searchFrom = i;
                // A quote after the first '>' belongs to the text, not the tag. The target is then
                // empty, but the link still gets its index.
                if (q1 >= 0 && (firstClose < 0 || q1 < firstClose)) {
                    const int q2 = int(text.indexOf(QLatin1Char('"'), q1 + 1));
                    if (q2 >= 0) {
                        target = text.mid(q1 + 1, q2 - q1 - 1);
                        // Going on from the closing quote lets the target itself contain '>'.
                        searchFrom = q2 + 1;
                    }
                }
                const int close = int(text.indexOf(QLatin1Char('>'), searchFrom));
                // Without a closing '>' nothing is consumed, and the '<' is kept as ordinary text,
                // like that of an unknown tag.
                if (close >= 0) {
                    flush();
                    links.append(target);
                    link = int(links.size()) - 1;
                    i = close + 1;
                    continue;
                }
            }
        }
        pending.append(c);
        ++i;
    }
    flush();
}

// Blank lines go at both ends only: "", "a", "", "b", "" becomes "a", an empty line and "b".
QString joinPlain(const QVector<ItemMarkup::Line> &lines)
{
    QStringList out;
    for (const auto &line : lines) {
        QString s;
        for (const auto &run : line)
            s += run.text;
        out.append(s);
    }
    while (!out.isEmpty() && out.first().trimmed().isEmpty())
        out.removeFirst();
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The plain, bold, link and bold-link variants of a font with their metrics.
// Items share a few fonts, so the variants are made once, not per item.
struct ItemMarkup::FontSet
{
    explicit FontSet(const QFont &font)
        : base(font)
    {
        // The index is 1 for bold plus 2 for a link, so 3 is a bold link. The layout and measuring
        // code build the same sum and depend on this order.
        fonts[0] = font;
        fonts[1] = font;
        fonts[1].setBold(true);
        // Links are underlined by a line of their own, drawn in the painter's
        // coordinates, so it stays under its text at every pixel ratio.
        fonts[2] = fonts[0];
        fonts[2].setUnderline(false);
        fonts[3] = fonts[1];
        fonts[3].setUnderline(false);
        for (int i = 0; i < 4; ++i) {
            metrics.emplace_back(fonts[i]);
            const QFontMetricsF fm(fonts[i]);
            ascent[i] = fm.ascent();
            underlinePos[i] = fm.underlinePos();
            underlineWidth[i] = std::max(1.0, fm.lineWidth());
        }
        // One height for all lines, the taller of plain and bold, makes a line's top simply its
        // number times the height.
        lineHeight = std::max(QFontMetrics(fonts[0]).height(), QFontMetrics(fonts[1]).height());
    }
    QFont base;
    QFont fonts[4];
    std::vector<QFontMetrics> metrics;
    qreal ascent[4] = {};
    qreal underlinePos[4] = {};
    qreal underlineWidth[4] = {};
    int lineHeight = 0;
};

std::shared_ptr<const ItemMarkup::FontSet> ItemMarkup::fontSet(const QFont &font)
{
    static std::vector<std::shared_ptr<const FontSet>> cache;
    for (const auto &set : cache) {
        if (set->base == font)
            return set;
    }
    // At 16 sets the one added first goes, even if it was used recently. Markups and layouts that
    // hold it keep it alive; asking for that font again makes a new set at another address, so its
    // old layouts are no longer found.
    if (cache.size() >= 16)
        cache.erase(cache.begin());
    cache.push_back(std::make_shared<const FontSet>(font));
    return cache.back();
}

// Each source starts a line of its own, but bold and link carry over: a tag left open in one
// source still styles the next.
ItemMarkup ItemMarkup::parse(const QStringList &sources)
{
    ItemMarkup m;
    bool bold = false;
    int link = -1;
    for (const QString &source : sources) {
        m.m_lines.append(Line());
        parseInto(source, m.m_lines, m.m_links, bold, link);
    }
    return m;
}

QString ItemMarkup::plainText(const QString &text)
{
    return parse(text).plainText();
}

QString ItemMarkup::plainText(const QStringList &lines)
{
    return parse(lines).plainText();
}

// Tags without text leave no run and count as empty; a single space is a run and does not.
bool ItemMarkup::isEmpty() const
{
    for (const auto &line : m_lines) {
        if (!line.isEmpty())
            return false;
    }
    return true;
}

QString ItemMarkup::plainText() const
{
    return joinPlain(m_lines);
}

// A layout done for one item serves every item with the same lines, font
// and width: after a refresh the board's new items are mostly the texts it
// showed before. The entry keeps its font set alive, so the set's address
// in the key stays its own.
struct ItemMarkup::LaidOut
{
    std::shared_ptr<const FontSet> fonts;
    int lineHeight = 0;
    bool overflow = false;
    bool shortened = false;
    QVector<Placed> placed;
};

namespace {
// Link targets are left out because a layout holds link indices only, so items with different
// targets can share one. The separator after the link number keeps link 1 with text "23" apart
// from link 12 with text "3".
QString layoutKey(const QVector<ItemMarkup::Line> &lines, const void *fonts, int width, int keep)
{
    QString key = QStringLiteral("%1/%2/%3").arg(quintptr(fonts)).arg(width).arg(keep);
    for (const ItemMarkup::Line &line : lines) {
        key += QChar(0x1e);
        for (const ItemMarkup::Run &run : line) {
            key += QChar(0x1f);
            key += QChar(ushort(0x20 + (run.bold ? 1 : 0))) + QString::number(run.link) + QChar(0x1d);
            key += run.text;
        }
    }
    return key;
}
} // namespace

// Const because it only fills in cached results. A negative keep turns off the shortening of the
// first line; 0 or more is the number of leading characters to save when that line is too wide.
void ItemMarkup::layout(const QFont &font, int width, int keep) const
{
    if (m_fonts && width == m_width && keep == m_keep && (m_fonts->base == font))
        return;
    m_fonts = fontSet(font);
    m_width = width;
    m_keep = keep;
    static QHash<QString, std::shared_ptr<const LaidOut>> laidOut;
    const QString key = layoutKey(m_lines, m_fonts.get(), width, keep);
    if (const auto hit = laidOut.value(key)) {
        m_lineHeight = hit->lineHeight;
        m_overflow = hit->overflow;
        m_shortened = hit->shortened;
        m_placed = hit->placed;
        return;
    }
    m_lineHeight = m_fonts->lineHeight;
    m_overflow = false;
    m_shortened = false;
    m_placed.clear();
    // The returned reference lasts only until the next append, so callers read the width from it
    // at once.
    auto place = [&](int line, int x, int f, int link, const QString &text) -> Placed & {
        Placed p{line, x, 0, f, link, QStaticText(text)};
        p.text.setTextFormat(Qt::PlainText);
        p.text.setPerformanceHint(QStaticText::AggressiveCaching);
        p.text.prepare(QTransform(), m_fonts->fonts[f]);
        // Rounding up keeps the next run, placed at x plus this width, from starting inside this
        // one.
        p.width = int(std::ceil(p.text.size().width()));
        p.underline = link >= 0;
        m_placed.append(p);
        return m_placed.last();
    };
    // Each run is shaped once, by its static text; runs that do not fit are
    // cut by clipping when drawn.
    for (int l = 0; l < m_lines.size(); ++l) {
        const Line &line = m_lines.at(l);
        if (l == 0 && keep >= 0 && !line.isEmpty()) {
            QString all;
            for (const Run &run : line)
                all += run.text;
            // A shortened first line becomes a single text in its first run's weight, with link
            // -1, so links in it can no longer be hit. The fit is measured in that same font,
            // whatever the later runs use.
            const int f0 = line.first().bold ? 1 : 0;
            const QFontMetrics &fm = m_fonts->metrics[size_t(f0)];
            if (fm.horizontalAdvance(all) > width) {
                // The kept start stays whole; the rest gives way first.
                const QString kept = all.left(keep);
                // With width 60 and a kept start 28 wide, the rest is elided into the remaining
                // 32.
                const int keptWidth = fm.horizontalAdvance(kept);
                // Where even the kept start does not fit, it ends in an
                // ellipsis too: a cut number must not pass for a whole one.
                const QString shown = keptWidth <= width
                    ? kept + fm.elidedText(all.mid(keep), Qt::ElideRight, width - keptWidth)
                    : fm.elidedText(all, Qt::ElideRight, width);
                if (!shown.isEmpty())
                    place(l, 0, f0, -1, shown);
                m_shortened = true;
                continue;
            }
        }
        int x = 0;
        for (const Run &run : line) {
            if (x >= width) {
                m_overflow = true;
                break;
            }
            const int f = (run.bold ? 1 : 0) + (run.link >= 0 ? 2 : 0);
            if (run.link >= 0) {
                // A link is read as a whole ("(3/8)"): shown whole or as an
                // ellipsis that still leads to it, never cut.
                const QFontMetrics &fm = m_fonts->metrics[size_t(f)];
                if (x + fm.horizontalAdvance(run.text) > width) {
                    m_shortened = true;
                    const QString dots(QChar(0x2026));
                    // After an ellipsis the following runs go on behind it. Where not even the
                    // ellipsis fits, the rest of the line is dropped.
                    if (x + fm.horizontalAdvance(dots) <= width)
                        x += place(l, x, f, run.link, dots).width;
                    else
                        break;
                    continue;
                }
            }
            x += place(l, x, f, run.link, run.text).width;
            if (x > width)
                m_overflow = true;
        }
    }
    // The cache is emptied whole at 4096 entries. Markups already laid out have their own copy of
    // the placed texts and are not affected.
    if (laidOut.size() >= 4096)
        laidOut.clear();
    laidOut.insert(key, std::make_shared<const LaidOut>(
                            LaidOut{m_fonts, m_lineHeight, m_overflow, m_shortened, m_placed}));
}

// The width at which layout can show the first keep characters whole, with room for an ellipsis
// when more text follows; 0 when there is nothing to keep.
int ItemMarkup::keptWidth(const QFont &font, int keep) const
{
    if (keep <= 0 || m_lines.isEmpty() || m_lines.first().isEmpty())
        return 0;
    const Line &line = m_lines.first();
    QString all;
    for (const Run &run : line)
        all += run.text;
    // The cache still holds the set after the returned pointer is gone, so the reference stays
    // valid as long as no further fontSet call can evict it.
    const QFontMetrics &fm = fontSet(font)->metrics[line.first().bold ? 1 : 0];
    int width = fm.horizontalAdvance(all.left(keep));
    if (all.size() > keep)
        width += fm.horizontalAdvance(QString(QChar(0x2026)));
    return width;
}

int ItemMarkup::widestLink(const QFont &font) const
{
    const auto fonts = fontSet(font);
    int widest = 0;
    for (const Line &line : m_lines) {
        int width = 0;
        int link = -1;
        for (const Run &run : line) {
            // Neighbouring runs of one link add up, so a link that is partly bold counts as one
            // width. Another link, plain text or a new line starts again from 0.
            if (run.link != link)
                width = 0;
            link = run.link;
            if (link < 0)
                continue;
            width += fonts->metrics[size_t((run.bold ? 1 : 0) + 2)].horizontalAdvance(run.text);
            widest = std::max(widest, width);
        }
    }
    return widest;
}

// Blank lines before the last text count, those after it do not: text, blank, text, blank gives 3.
int ItemMarkup::usedLines() const
{
    int used = 0;
    for (int l = 0; l < m_lines.size(); ++l) {
        for (const Run &run : m_lines.at(l)) {
            if (!run.text.trimmed().isEmpty()) {
                used = l + 1;
                break;
            }
        }
    }
    return used;
}

// Sets no clip, so the caller has to clip runs that are wider than the layout. The painter is left
// with the last font and pen used here.
void ItemMarkup::paint(QPainter &painter, const QPoint &topLeft, int maxHeight, const QColor &color,
                       const QColor &linkColor) const
{
    // Only whole lines are drawn: a height of 50 with lines of 16 gives 3, and the last 2 pixels
    // stay empty.
    const int fittingLines = m_lineHeight > 0 ? maxHeight / m_lineHeight : 0;
    int currentFont = -1;
    int currentPen = -1;
    for (const Placed &p : m_placed) {
        // Placed texts are stored in line order, so nothing after this one can fit either.
        if (p.line >= fittingLines)
            break;
        if (p.font != currentFont) {
            painter.setFont(m_fonts->fonts[p.font]);
            currentFont = p.font;
        }
        const int pen = p.link >= 0 ? 1 : 0;
        if (pen != currentPen) {
            painter.setPen(pen ? linkColor : color);
            currentPen = pen;
        }
        const QPoint at(topLeft.x() + p.x, topLeft.y() + p.line * m_lineHeight);
        painter.drawStaticText(at, p.text);
        if (p.underline) {
            // The text's top plus the ascent is the baseline, and the underline position is
            // counted from there. With top 20, ascent 12, position 2 and width 1 the bar runs from
            // 33.5 to 34.5.
            const qreal y = at.y() + m_fonts->ascent[p.font] + m_fonts->underlinePos[p.font];
            const qreal w = m_fonts->underlineWidth[p.font];
            painter.fillRect(QRectF(at.x(), y - w / 2, p.width, w), linkColor);
        }
    }
}

// Centres by the first line's width; later lines start at the same left edge. Links keep their
// underline but take the text colour.
void ItemMarkup::paintCentered(QPainter &painter, const QRect &rect, const QColor &color) const
{
    int lineWidth = 0;
    for (const Placed &p : m_placed) {
        if (p.line == 0)
            lineWidth = std::max(lineWidth, p.x + p.width);
    }
    const int h = height();
    // A first line wider than the rectangle starts at its left edge, while a block that is too
    // tall sticks out evenly above and below.
    const QPoint topLeft(rect.left() + std::max(0, (rect.width() - lineWidth) / 2),
                         rect.top() + (rect.height() - h) / 2);
    // Passing at least h as the height keeps a low rectangle from dropping lines.
    paint(painter, topLeft, std::max(h, rect.height()), color, color);
}

// The position counts from the top left corner given to paint, and maxHeight must be the one
// painted with, or lines that were not drawn could answer. Returns the link's index, or -1.
int ItemMarkup::linkAt(const QPoint &pos, int maxHeight) const
{
    const int fittingLines = m_lineHeight > 0 ? maxHeight / m_lineHeight : 0;
    for (const Placed &p : m_placed) {
        if (p.link < 0 || p.line >= fittingLines)
            continue;
        // The area is the full line height, cut off at the layout width so that a clipped part
        // does not respond.
        const QRect r(p.x, p.line * m_lineHeight, std::min(p.width, m_width - p.x), m_lineHeight);
        if (r.contains(pos))
            return p.link;
    }
    return -1;
}
