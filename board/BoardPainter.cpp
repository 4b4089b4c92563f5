/*
 * Paints a board from a BoardPaintState and a BoardGeometry, and measures how much room an item's
 * texts need. paint() goes from the title and header to the cells, the items over them and the
 * sidebar, each clipped to its own area. Painting and measuring share itemBoxes() and
 * headerItemBoxes(), so a changed margin there reaches both, but the pixel allowances written
 * beside the calls have to be kept in step by hand. An item's markup holds its latest layout, so
 * layout() comes right before the questions and the painting that depend on it. The frames in the
 * state must come from the same geometry that is passed in.
 */
#include "board/BoardPainter.h"

#include "board/BoardGeometry.h"
#include "board/Contrast.h"
#include "board/ItemMarkup.h"
#include "board/PlannerItem.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>
#include <tuple>

namespace {

constexpr int kRadius = 3;

int fontHeight(const QFont &font)
{
    // Items share a handful of fonts: remember the last one asked for.
    static QFont last;
    // Negative until something was measured; without that, a first font equal to the default-made
    // one would be taken as known.
    static int height = -1;
    if (height < 0 || !(font == last)) {
        last = font;
        height = QFontMetrics(font).height();
    }
    return height;
}

QBrush shade(const QRect &r, TColor from, TColor to, bool horizontal)
{
    Q_UNUSED(r);
    if (from == to)
        return QBrush(toQColor(from));
    // Laid out over whatever is filled, so one brush serves every item of
    // the same colours.
    static QHash<quint64, QBrush> brushes;
    // Packs both colours and the direction into one number: from in bits 25 to 48, to in bits 1 to
    // 24, the direction in bit 0. The masks drop what lies above 24 bits, which would otherwise
    // run into the neighbouring field.
    const quint64 key = (quint64(from & 0xFFFFFF) << 25) | (quint64(to & 0xFFFFFF) << 1) | (horizontal ? 1 : 0);
    const auto it = brushes.constFind(key);
    if (it != brushes.constEnd())
        return it.value();
    QLinearGradient g(0, 0, horizontal ? 1 : 0, horizontal ? 0 : 1);
    // Object mode stretches the 0 to 1 coordinates over the shape being filled, which is why the
    // key needs no rectangle.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, toQColor(from));
    g.setColorAt(1, toQColor(to));
    // Bounds the cache by emptying it whole. Brushes are handed out by value, so those in use are
    // not affected.
    if (brushes.size() > 1024)
        brushes.clear();
    return brushes.insert(key, QBrush(g)).value();
}

// A cached static text, elided to width when it does not fit.
const QStaticText &cachedText(QHash<QString, QStaticText> &cache, int role, const QFont &font, const QString &text,
                              int width)
{
    // The key names the role and not the font, so a role has to stand for one font as long as its
    // entries live. The same text at another width is an entry of its own.
    const QString key = QString::number(role) + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    // Emptying or inserting can invalidate references returned earlier: use the result before the
    // next call, or copy it as paintSidebar() does.
    if (cache.size() > 2000)
        cache.clear();
    const QFontMetrics fm(font);
    // A width of zero or less means the text is kept whole.
    QStaticText st(width > 0 ? fm.elidedText(text, Qt::ElideRight, width) : text);
    st.setTextFormat(Qt::PlainText);
    // Lays the text out now, so that size() fits this font. The painter must have the same font
    // set when the text is drawn, or it is laid out again.
    st.prepare(QTransform(), font);
    return cache.insert(key, st).value();
}

// The text is centred by its height and starts two pixels in from the side it is aligned to.
// Rounding down puts it on whole pixels, which keeps glyphs sharp.
void drawTextIn(QPainter &p, const QRect &r, const QStaticText &st, Qt::Alignment align)
{
    const QSizeF s = st.size();
    qreal x = r.left() + 2;
    if (align & Qt::AlignHCenter)
        x = r.left() + (r.width() - s.width()) / 2;
    else if (align & Qt::AlignRight)
        x = r.right() - 2 - s.width();
    const qreal y = r.top() + (r.height() - s.height()) / 2;
    p.drawStaticText(QPointF(std::floor(x), std::floor(y)), st);
}


// The hour is the sidebar font scaled by HourFontRatio. A font set in points reports no pixel
// size, so 11 stands in for it: a ratio of 2 then gives 22 pixels. The lower bound of 1 is there
// because Qt refuses a pixel size of zero.
QFont hourFont(const SidebarSettings &s)
{
    QFont f = s.Font;
    f.setPixelSize(std::max(1, int(std::lround(s.Font.pixelSize() > 0 ? s.Font.pixelSize() * s.HourFontRatio
                                                                      : 11 * s.HourFontRatio))));
    return f;
}

// Gives the text colour and the far end of the caption's shade together, since making a caption
// readable may change either. Callers must take both from here.
CaptionColors captionColors(const BoardLook &b, const PlannerItem &item)
{
    if (!b.ReadableCaptions)
        return CaptionColors{item.CaptionFontColor, item.CaptionBkgTo};
    return readableCaption(item.CaptionBkg, item.CaptionBkgTo, item.CaptionFontColor);
}

} // namespace

// Cuts the frame up from the outside in: y moves down past the caption and a horizontal bar, and
// textRight moves left for a vertical one. What does not fit stays an empty rectangle, which
// callers have to test for. Right and bottom edges are inclusive, as usual with QRect.
BoardPainter::ItemBoxes BoardPainter::itemBoxes(int trackWidth, const PlannerItem &item, const QRect &frame)
{
    ItemBoxes bx;
    bx.frame = frame;
    int bodyLeft = frame.left() + 1;
    // The track is left out when it would crowd the item: with a width of 5 the frame must be at
    // least 16 pixels wide. The body then starts at the frame's border instead.
    if (trackWidth > 0 && frame.width() >= 2 * trackWidth + 6) {
        bx.track = QRect(frame.left() + 1, frame.top() + 1, trackWidth, frame.height() - 2);
        bodyLeft = bx.track.right() + 1;
    }
    const int bodyRight = frame.right() - 1;
    const int bottom = frame.bottom() - 1;
    int y = frame.top() + 1;
    if (item.CaptionType != ctNone) {
        // Cut to what the frame has left: a frame 12 high with a font 15 high wants 17 but gets
        // 10, as a border pixel goes at top and bottom.
        const int h = std::min(fontHeight(item.CaptionFont) + 2, bottom - y + 1);
        bx.caption = QRect(QPoint(bodyLeft, y), QPoint(bodyRight, y + h - 1));
        y += h;
    }
    int textRight = bodyRight - 2;
    if (item.CompletionDisplay == cdHorizontal) {
        // The bar is 10 pixels high. If it is dropped, y stays where it was and the text takes the
        // room.
        const QRect bar(QPoint(bodyLeft + 2, y + 2), QPoint(bodyRight - 2, y + 11));
        if (bar.width() > 4 && bar.bottom() <= bottom) {
            bx.completion = bar;
            y = bar.bottom() + 1;
        }
    } else if (item.CompletionDisplay == cdVertical) {
        // The vertical bar is 10 pixels wide at the right, over the height left under the caption;
        // it narrows the text in place of pushing it down.
        const QRect bar(QPoint(bodyRight - 11, y + 2), QPoint(bodyRight - 2, bottom - 2));
        if (bar.height() > 4 && bar.left() > bodyLeft + 4) {
            bx.completion = bar;
            textRight = bar.left() - 2;
        }
    }
    // May come out with no height when the caption has used up the frame, so paintItem() compares
    // it with a line's height first.
    bx.text = QRect(QPoint(bodyLeft + 2, y + 1), QPoint(textRight, bottom));
    return bx;
}

QFont BoardPainter::headerLinkFont(const PlannerItem &item)
{
    QFont f = item.Font;
    f.setBold(true);
    f.setUnderline(true);
    return f;
}

namespace {
// What a header item's caption needs for its order number and an ellipsis.
int headerKeptWidth(const PlannerItem &item)
{
    // Without a kept length there is nothing to hold back, and the link may take the whole line.
    if (item.CaptionKeepLength <= 0)
        return 0;
    const QString caption = ItemMarkup::plainText(item.captionDisplayText());
    // The 5 pixels cover the 3 by which the caption is laid out narrower than its box, and 2 to
    // spare.
    return QFontMetrics(item.CaptionFont).horizontalAdvance(caption.left(item.CaptionKeepLength) + QChar(0x2026)) + 5;
}
}

int BoardPainter::headerMarksWidth(const PlannerItem &item)
{
    // The frame is wide enough not to matter, as just the link's text is read from the result. An
    // item without a link asks for no width, even when it has an order number to keep.
    const HeaderBoxes hb = headerItemBoxes(item, QRect(0, 0, 100000, 20));
    if (hb.linkText.isEmpty())
        return 0;
    // Frame and border on both sides, as itemRect and headerItemBoxes take them.
    return headerKeptWidth(item) + QFontMetrics(headerLinkFont(item)).horizontalAdvance(hb.linkText) + 4 + 4;
}

BoardPainter::HeaderBoxes BoardPainter::headerItemBoxes(const PlannerItem &item, const QRect &frame)
{
    HeaderBoxes hb;
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    hb.caption = inner;
    // A header item has one line: the body's first link goes at its right
    // end, so the order window opens from here as from any job.
    const ItemMarkup &body = item.bodyMarkup();
    if (body.links().isEmpty())
        return hb;
    // Link 0 is the one links().first() names. Its text may be split into several runs, or over
    // lines, and is joined here into one.
    for (const ItemMarkup::Line &line : body.lines()) {
        for (const ItemMarkup::Run &run : line) {
            if (run.link == 0)
                hb.linkText += run.text;
        }
    }
    if (hb.linkText.isEmpty())
        return hb;
    hb.anchor = body.links().first();
    // The order number comes first: the link takes what room it leaves.
    const int w = std::clamp(QFontMetrics(headerLinkFont(item)).horizontalAdvance(hb.linkText) + 4, 0,
                             std::max(0, inner.width() - headerKeptWidth(item)));
    // w is held between zero and what the kept number leaves. At zero the link rectangle is empty,
    // and the next line gives the caption the full inside again.
    hb.link = QRect(inner.right() - w + 1, inner.top(), w, inner.height());
    hb.caption.setRight(hb.link.left() - 1);
    return hb;
}

// Repaints what lies in exposed and leaves the painter's state as it found it. Cells are opaque,
// so they have to come before the items.
void BoardPainter::paint(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed)
{
    p.save();
    // The title, the header corner and the header band fill their whole
    // rectangles: keep that inside exposed, which may be one of several
    // areas painted one after another.
    p.setClipRect(exposed, Qt::IntersectClip);
    if (geo.titleRect().intersects(exposed) && geo.titleRect().height() > 0)
        paintTitle(p, b, geo);
    if (geo.headerRect().intersects(exposed))
        paintHeader(p, b, geo, exposed);
    const QRect grid = geo.gridViewRect() & exposed;
    if (!grid.isEmpty()) {
        p.save();
        p.setClipRect(grid);
        paintCells(p, b, geo, grid);
        paintItems(p, b, grid);
        p.restore();
    }
    const QRect side = geo.sidebarRect() & exposed;
    if (!side.isEmpty()) {
        p.save();
        p.setClipRect(side);
        paintSidebar(p, b, geo, side);
        p.restore();
    }
    p.restore();
}

void BoardPainter::paintTitle(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo)
{
    const QRect r = geo.titleRect();
    p.fillRect(r, shade(r, b.Caption.Background, b.Caption.BackgroundTo, false));
    // Parsing waits for a changed title; the layout below is done each time, as the width may
    // differ between paints.
    if (!m_titleParsed || m_titleSource != b.Caption.Title) {
        m_titleSource = b.Caption.Title;
        m_titleMarkup = ItemMarkup::parse(b.Caption.Title);
        m_titleParsed = true;
    }
    m_titleMarkup.layout(b.Caption.Font, r.width() - 4);
    m_titleMarkup.paintCentered(p, r, toQColor(b.Caption.FontColor));
    p.setPen(toQColor(b.Header.LineColor));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

void BoardPainter::paintHeader(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed)
{
    const HeaderSettings &h = b.Header;
    const QColor line = toQColor(h.LineColor);

    // The header rows scroll sideways with the columns, under a fixed corner.
    const QRect headerRows(geo.columnsLeft(), geo.titleRect().bottom() + 1, geo.viewWidth(),
                           geo.params().headerHeight);
    // Replaces the clip with the visible header rows, so columns scrolled sideways do not run over
    // the corner. It is lifted before the corner and the band are painted.
    p.save();
    p.setClipRect(headerRows & exposed);
    // The gaps between day groups run through the header as through the grid.
    p.fillRect(headerRows, toQColor(b.PositionGapColor));

    p.setPen(toQColor(h.FontColor));
    const int groups = geo.groupCount();
    for (int g = 0; g < groups; ++g) {
        const QRect r = geo.headerGroupRect(g);
        if (!r.intersects(exposed & headerRows))
            continue;
        // A group counts as current by its first column.
        const bool current = b.isCurrentColumn(g * b.positionGroup);
        p.fillRect(r, shade(r, current ? h.ActiveColor : h.Color, current ? h.ActiveColorTo : h.ColorTo, false));
        if (g < h.GroupCaptions.size()) {
            // Centred over the part of the day in view, so a day scrolled
            // half out still shows its date.
            const QRect shown = r & headerRows;
            p.setFont(h.GroupFont);
            drawTextIn(p, shown,
                       cachedText(m_textCache, 0, h.GroupFont, h.GroupCaptions.at(g), shown.width() - 4),
                       h.Alignment);
        }
        p.setPen(line);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.setPen(toQColor(h.FontColor));
    }
    const QStringList &names = b.headerNames;
    for (int c = 0; c < geo.columnCount(); ++c) {
        const QRect r = geo.headerColumnRect(c);
        if (!r.intersects(exposed & headerRows))
            continue;
        const bool current = b.isCurrentColumn(c);
        p.fillRect(r, shade(r, current ? h.ActiveColor : h.Color, current ? h.ActiveColorTo : h.ColorTo, false));
        if (c < names.size() && !names.at(c).isEmpty()) {
            p.setFont(h.Font);
            p.setPen(toQColor(h.FontColor));
            // Width 0, as these names come already elided to their columns; eliding again would
            // spoil the different endings elidedNames() chose.
            drawTextIn(p, r, cachedText(m_textCache, 1, h.Font, names.at(c), 0), h.Alignment);
        }
        p.setPen(line);
        // The last column of a group gets no right edge: the gap between groups, or the end of the
        // header, marks it. paintCells() follows the same rule.
        const bool groupEnd = (c + 1) % b.positionGroup == 0;
        if (!groupEnd)
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    p.restore();

    const QRect corner = geo.headerCornerRect();
    if (corner.intersects(exposed))
        p.fillRect(corner, shade(corner, h.Color, h.ColorTo, false));
    if (geo.params().loadHeight > 0)
        paintLoads(p, b, geo, exposed);

    const QRect band = geo.headerBandRect();
    if (band.height() > 0 && band.intersects(exposed)) {
        p.fillRect(band, toQColor(h.ColorTo));
        p.save();
        p.setClipRect(band & exposed);
        const PlannerItem *selected = b.selected;
        const PlannerItem *dragged = b.dragged;
        // The selected and the dragged item are held back and painted after the rest, so that
        // neighbours do not cover them; the dragged one comes last.
        for (const BoardPaintState::Item &shown : b.items) {
            const PlannerItem *item = shown.item;
            if (!item->InHeader || item == selected || item == dragged)
                continue;
            if (shown.frame.intersects(exposed.adjusted(-InkMargin, -InkMargin, InkMargin, InkMargin)))
                paintHeaderItem(p, b, *item, shown.frame, false, band & exposed);
        }
        if (selected && selected->InHeader && selected != dragged)
            paintHeaderItem(p, b, *selected, b.selectedFrame, true, band & exposed);
        if (dragged && dragged->InHeader) {
            p.setOpacity(0.85);
            // An item that is both dragged and selected is painted once, at the drag target, in
            // its selection colours.
            paintHeaderItem(p, b, *dragged, b.dragTarget, dragged == selected, band & exposed);
            p.setOpacity(1.0);
        }
        p.restore();
        p.setPen(line);
        p.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
    }
}

// Turns planned against working seconds into a filled length. On a track 100 wide, 3 of 8 hours
// give (10800 * 100 + 14400) / 28800 = 38, so 37.5 is rounded up. A load at or over the hours
// fills the track, as does anything planned on a day without hours; both cases are settled ahead
// of the division.
BoardPainter::LoadBar BoardPainter::loadBar(const ColumnLoad &load, const QRect &cell)
{
    LoadBar bar;
    bar.track = cell.adjusted(2, 1, -2, -1);
    if (bar.track.isEmpty())
        return bar;
    qint64 width = 0;
    if (!load.hasHours())
        width = load.plannedSecs > 0 ? bar.track.width() : 0;
    else if (load.plannedSecs >= load.workSecs)
        width = bar.track.width();
    else
        width = (load.plannedSecs * bar.track.width() + load.workSecs / 2) / load.workSecs;
    // Without a length, fill stays empty and paintLoads() shows the bare track.
    if (width > 0)
        bar.fill = QRect(bar.track.left(), bar.track.top(), int(width), bar.track.height());
    return bar;
}

void BoardPainter::paintLoads(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed)
{
    const HeaderSettings &h = b.Header;
    const QRect row(geo.columnsLeft(), geo.titleRect().bottom() + 1 + geo.params().headerHeight, geo.viewWidth(),
                    geo.params().loadHeight);
    const QRect area = row & exposed;
    // Leaves before the clip is touched, so there is nothing to restore.
    if (area.isEmpty())
        return;
    p.save();
    p.setClipRect(area);
    p.fillRect(row, toQColor(b.PositionGapColor));
    for (int c = 0; c < geo.columnCount(); ++c) {
        const QRect cell = geo.headerLoadRect(c);
        if (!cell.intersects(area))
            continue;
        const bool current = b.isCurrentColumn(c);
        p.fillRect(cell, toQColor(current ? h.ActiveColorTo : h.ColorTo));
        // The cell was already filled, so a column without load data shows plain background and no
        // track.
        if (c >= b.loads.size())
            continue;
        const ColumnLoad &load = b.loads.at(c);
        const LoadBar bar = loadBar(load, cell);
        p.fillRect(bar.track, toQColor(h.LoadTrack));
        if (bar.fill.isEmpty())
            continue;
        if (!load.hasHours()) {
            // Planned on a day without working hours: no share to show, so
            // the track is dotted over its length.
            p.fillRect(bar.fill, QBrush(toQColor(h.LoadColor), Qt::Dense5Pattern));
        } else if (load.over()) {
            // Beyond the working hours: another colour, and stripes, so it
            // does not rest on colour alone.
            p.fillRect(bar.fill, toQColor(h.LoadOverColor));
            p.fillRect(bar.fill, QBrush(Qt::white, Qt::BDiagPattern));
        } else {
            p.fillRect(bar.fill, toQColor(h.LoadColor));
        }
    }
    p.restore();
}

void BoardPainter::paintSidebar(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed)
{
    const SidebarSettings &s = b.Sidebar;
    const QRect side = geo.sidebarRect();
    p.fillRect(side, shade(side, s.Background, s.BackgroundTo, true));

    const int rows = geo.rowCount();
    const int unit = b.Display.DisplayUnit;

    // Beside the selected item's rows and beside the selected cells.
    const PlannerItem *sel = b.selected;
    // A selected header item takes up no rows, so the marking then falls to the selected cells, if
    // there are some.
    if (sel && !sel->InHeader) {
        const QRect r(side.left(), geo.rowTop(sel->ItemBegin), side.width() - 1,
                      geo.rowTop(sel->ItemEnd) - geo.rowTop(sel->ItemBegin));
        p.fillRect(r, shade(r, s.Occupied, s.OccupiedTo, true));
    } else if (b.selColumn >= 0) {
        // selTo is the last selected row itself, whereas ItemEnd above is the row after the last;
        // hence the + 1.
        const QRect r(side.left(), geo.rowTop(b.selFrom), side.width() - 1,
                      geo.rowTop(b.selTo + 1) - geo.rowTop(b.selFrom));
        p.fillRect(r, shade(r, s.ActiveColor, s.ActiveColorTo, true));
    }

    // The variable has the function's name and already hides it in its own initializer, so the
    // leading :: is needed.
    const QFont hourFont = ::hourFont(s);
    const QFontMetrics hourFm(hourFont);
    // The rows whose lines or texts reach into exposed; a row's hour text
    // may hang down into the rows below it.
    const int textHeight = std::max(hourFm.height(), QFontMetrics(s.Font).height()) + 2;
    // Starts as many pixels higher as a label is tall: an hour whose row lies above exposed may
    // still hang into it, and would lose its lower part in a partial repaint.
    const int first = std::max(geo.firstVisibleRow(), geo.rowAt(exposed.top() - textHeight));
    const int last = std::min(geo.lastVisibleRow(), geo.rowAt(exposed.bottom()));
    // Hour large, two-digit minutes small beside it.
    auto hourTexts = [&](int minute) {
        // Copies (shared data): a later insertion may move the cache's entries.
        const QStaticText ht = cachedText(m_textCache, 2, hourFont, QString::number((minute / 60) % 24), 0);
        const QStaticText mt = cachedText(m_textCache, 3, s.Font,
                                          QStringLiteral("%1").arg(minute % 60, 2, 10, QLatin1Char('0')), 0);
        // The hour ends two pixels right of the middle and the minutes follow it, so one- and
        // two-digit hours line up at their right ends.
        const int hx = side.left() + side.width() / 2 - int(ht.size().width()) + 2;
        return std::make_tuple(ht, mt, hx);
    };
    p.setPen(toQColor(s.LineColor));
    for (int i = first; i <= last && i < rows; ++i) {
        const int minute = geo.rowStartMinute(i);
        const int top = geo.rowTop(i);
        const int nextMinute = geo.rowStartMinute(i + 1);
        // A line closes each full hour, at the bottom of the row before it, and the last row
        // whatever its minute.
        if (nextMinute % 60 == 0 || i == rows - 1) {
            const int y = top + geo.params().displayScale - 1;
            int x = side.left() + 4;
            if (i == rows - 1) {
                // Rows lower than the figures (paper): the last hour's hang
                // below the end of the axis, whose line passes beside them.
                int hourRow = i;
                // Finds the row in which the last hour starts, going back fewer than 60 rows at
                // most: from a last row at 17:45 in quarter hours, three steps lead to 17:00.
                while (hourRow > 0 && geo.rowStartMinute(hourRow) % 60 != 0 && hourRow > i - 60)
                    --hourRow;
                // The label counts just when it reaches below the closing line. The line then
                // starts two pixels right of the minutes, or is left out when hardly any room
                // remains.
                if (geo.rowStartMinute(hourRow) % 60 == 0 && geo.rowTop(hourRow) + hourLabelHeight(b.Sidebar) > y) {
                    const auto [ht, mt, hx] = hourTexts(geo.rowStartMinute(hourRow));
                    x = std::max(x, hx + int(std::ceil(ht.size().width() + 1 + mt.size().width())) + 2);
                }
            }
            if (x < side.right() - 1)
                p.drawLine(x, y, side.right() - 1, y);
        }
        if (minute % 60 != 0)
            continue;
        const auto [ht, mt, hx] = hourTexts(minute);
        p.setPen(toQColor(s.FontColor));
        p.setFont(hourFont);
        p.drawStaticText(QPoint(hx, top + 1), ht);
        p.setFont(s.Font);
        p.drawStaticText(QPoint(hx + int(ht.size().width()) + 1, top + 2), mt);
        p.setPen(toQColor(s.LineColor));
    }

    // The present time of day.
    if (s.TimeIndicator) {
        const QTime now = b.now.time();
        const int minutes = now.hour() * 60 + now.minute();
        const int startMinute = geo.rowStartMinute(0);
        const int endMinute = geo.rowStartMinute(rows);
        // The end is exclusive. The position multiplies before it divides, to keep the minutes
        // within a row: with rows of 15 minutes, 20 pixels high and starting at 8:00, 10:10 is 130
        // minutes on and lies 130 * 20 / 15 = 173 pixels down.
        if (minutes >= startMinute && minutes < endMinute) {
            const int y = geo.gridTop() - geo.params().scrollY
                + (minutes - startMinute) * geo.params().displayScale / unit;
            p.setPen(QPen(toQColor(s.TimeIndicatorColor), 2));
            p.drawLine(side.left() + 2, y, side.right() - 2, y);
        }
    }

    p.setPen(toQColor(s.SeparatorLineColor));
    p.drawLine(side.right(), side.top(), side.right(), side.bottom());

    // Arrows where items lie beyond the rows in view.
    const int viewTop = geo.gridTop();
    const int viewBottom = geo.gridTop() + geo.visibleGridHeight();
    const int cx = side.left() + side.width() / 2;
    // Looking for hidden items walks the whole list, so it is skipped unless one of the two arrow
    // spots is being repainted.
    const bool arrowsExposed = QRect(cx - 8, viewTop + 1, 17, 10).intersects(exposed)
        || QRect(cx - 8, viewBottom - 11, 17, 10).intersects(exposed);
    if (b.IndicateNonVisibleItems && arrowsExposed) {
        bool above = false, below = false;
        for (const BoardPaintState::Item &shown : b.items) {
            const PlannerItem *item = shown.item;
            if (item->InHeader)
                continue;
            // An item counts when it lies wholly out of view; one that shows a single row gives no
            // arrow.
            if (geo.rowTop(item->ItemEnd) <= viewTop)
                above = true;
            else if (geo.rowTop(item->ItemBegin) >= viewBottom)
                below = true;
            if (above && below)
                break;
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 90));
        if (above) {
            const QPointF tri[3] = {{cx - 6.0, viewTop + 9.0}, {cx + 6.0, viewTop + 9.0}, {double(cx), viewTop + 3.0}};
            p.drawPolygon(tri, 3);
        }
        if (below) {
            const QPointF tri[3] = {{cx - 6.0, viewBottom - 9.0}, {cx + 6.0, viewBottom - 9.0}, {double(cx), viewBottom - 3.0}};
            p.drawPolygon(tri, 3);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

// Builds the grid in layers, each over the one before: working and other hours, the present row,
// selected cells, the gaps between groups and last the lines.
void BoardPainter::paintCells(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed)
{
    const int rows = geo.rowCount();
    if (rows == 0 || geo.columnCount() == 0) {
        p.fillRect(exposed, Qt::white);
        return;
    }
    // Rows are cut to the repainted area here, and the loops and fills below rely on first and
    // last being valid rows.
    const int first = std::max(0, geo.rowAt(exposed.top()));
    const int last = std::min(rows - 1, geo.rowAt(exposed.bottom()));
    const DisplaySettings &d = b.Display;

    // Below the last row (a board taller than its rows).
    const int gridBottom = geo.rowTop(rows);
    if (gridBottom <= exposed.bottom())
        p.fillRect(QRect(exposed.left(), gridBottom, exposed.width(), exposed.bottom() - gridBottom + 1), Qt::white);

    const int nowRow = b.presentRow;
    for (int c = 0; c < geo.columnCount(); ++c) {
        const int left = geo.columnLeft(c);
        const int right = geo.columnRight(c);
        if (right <= exposed.left() || left > exposed.right())
            continue;
        int aStart = d.ActiveStart, aEnd = d.ActiveEnd;
        TColor on = d.ColorActive, off = d.ColorNonActive;
        // A column's own hours and colours apply together, and just while Use is set; otherwise
        // the board's settings stand.
        if (const PositionProp *pp = b.findPositionProp(c); pp && pp->Use) {
            aStart = pp->ActiveStart;
            aEnd = pp->ActiveEnd;
            on = pp->ColorActive;
            off = pp->ColorNonActive;
        }
        const int w = right - left;
        // Cuts the range to the repainted rows and draws nothing when that leaves none, so callers
        // can pass ranges that lie partly or wholly outside.
        auto fillRows = [&](int from, int to, TColor color) { // rows [from, to)
            from = std::max(from, first);
            to = std::min(to, last + 1);
            if (from < to)
                p.fillRect(QRect(left, geo.rowTop(from), w, geo.rowTop(to) - geo.rowTop(from)), toQColor(color));
        };
        // With rows 5 to 12 repainted and hours from 8 to 16, the fills become 5 to 8 off, 8 to 13
        // on, and the third, from 16, drops out. Hours that end at or before their start mean the
        // column has no working rows.
        if (aStart < aEnd) {
            fillRows(first, aStart, off);
            fillRows(aStart, aEnd, on);
            fillRows(aEnd, last + 1, off);
        } else {
            fillRows(first, last + 1, off);
        }
        if (d.ShowCurrent && b.isCurrentColumn(c) && nowRow >= first && nowRow <= last)
            fillRows(nowRow, nowRow + 1, d.ColorCurrent);
        // Cells are marked while no item is selected, so the two kinds of selection do not show at
        // once in the grid.
        if (c == b.selColumn && !b.selected)
            fillRows(b.selFrom, b.selTo + 1, b.SelectColor);
    }

    // Gaps between day groups.
    const QColor gap = toQColor(b.PositionGapColor);
    const int top = exposed.top();
    const int height = exposed.height();
    for (int g = 0; g + 1 < geo.groupCount(); ++g) {
        const int x = geo.groupRight(g);
        const int x2 = geo.groupLeft(g + 1);
        if (x2 > x)
            p.fillRect(QRect(x, top, x2 - x, height), gap);
    }
    // The columns may end short of the view; what remains at the right gets the colour of the
    // gaps.
    if (geo.columnRight(geo.columnCount() - 1) < geo.columnsRight())
        p.fillRect(QRect(geo.columnRight(geo.columnCount() - 1), top,
                         geo.columnsRight() - geo.columnRight(geo.columnCount() - 1), height), gap);

    // Grid lines: the row's bottom edge, darker at full hours; column edges.
    QVector<QLine> hourLines, gridLines;
    for (int i = first; i <= last; ++i) {
        const int y = geo.rowTop(i + 1) - 1;
        const bool hour = geo.rowStartMinute(i + 1) % 60 == 0;
        for (int g = 0; g < geo.groupCount(); ++g) {
            // Cut at each group's edges, so the lines do not run through the gaps.
            const QLine l(std::max(geo.groupLeft(g), exposed.left()), y,
                          std::min(geo.groupRight(g) - 1, exposed.right()), y);
            if (l.x1() <= l.x2())
                (hour ? hourLines : gridLines).append(l);
        }
    }
    const int yTop = geo.rowTop(first);
    const int yBottom = geo.rowTop(last + 1) - 1;
    for (int c = 0; c < geo.columnCount(); ++c) {
        if ((c + 1) % b.positionGroup == 0)
            continue;
        const int x = geo.columnRight(c) - 1;
        if (x >= exposed.left() && x <= exposed.right())
            gridLines.append(QLine(x, yTop, x, yBottom));
    }
    // Hour lines are drawn second and so win where they cross the column edges.
    p.setPen(toQColor(d.GridLineColor));
    p.drawLines(gridLines);
    p.setPen(toQColor(d.HourLineColor));
    p.drawLines(hourLines);
}

void BoardPainter::paintItems(QPainter &p, const BoardPaintState &b, const QRect &exposed)
{
    const PlannerItem *selected = b.selected;
    const PlannerItem *dragged = b.dragged;
    const int nowRow = b.presentRow;
    // ItemEnd is exclusive: an item over rows 4 to 6 is current in rows 4 and 5.
    auto isCurrent = [&](const PlannerItem *item) {
        return b.Display.ShowCurrentItem && b.isCurrentColumn(item->ItemPos) && nowRow >= item->ItemBegin
            && nowRow < item->ItemEnd;
    };
    // Widened by InkMargin, because an item whose frame ends just outside the repainted area can
    // still have strokes that reach into it.
    const QRect reach = exposed.adjusted(-InkMargin, -InkMargin, InkMargin, InkMargin);
    for (const BoardPaintState::Item &shown : b.items) {
        const PlannerItem *item = shown.item;
        if (item->InHeader || item == selected || item == dragged)
            continue;
        const QRect &r = shown.frame;
        if (r.isValid() && r.intersects(reach))
            paintItem(p, b, *item, r, false, isCurrent(item), exposed);
    }
    if (selected && !selected->InHeader && selected != dragged) {
        // Uses selectedFrame, not the frame in the list, and passes current as false, since the
        // selection's colours take the place of the present item's.
        const QRect r = b.selectedFrame;
        if (r.isValid() && r.intersects(reach))
            paintItem(p, b, *selected, r, true, false, exposed);
    }
    if (dragged) {
        // Where the item would land: the whole column, the rows it keeps.
        const QRect r = b.dragTarget;
        if (r.isValid() && r.intersects(reach)) {
            p.setOpacity(0.85);
            paintItem(p, b, *dragged, r, dragged == selected, false, exposed);
            p.setOpacity(1.0);
        }
    }
}

// Paints from the body outwards to the border. clip is the area the caller has already set:
// setClipRect() replaces a clip and does not narrow it, so wherever the clip is changed here it
// must be cut with the outer one and set back afterwards.
void BoardPainter::paintItem(QPainter &p, const BoardPaintState &b, const PlannerItem &item, const QRect &frame,
                             bool selected, bool current, const QRect &clip)
{
    const ItemBoxes bx = itemBoxes(b.TrackWidth, item, frame);
    const QRect inner = frame.adjusted(1, 1, -1, -1);

    // Body.
    if (selected)
        p.fillRect(inner, shade(inner, item.SelectColor, item.SelectColorTo, false));
    else if (current)
        p.fillRect(inner, toQColor(b.Display.ColorCurrentItem));
    else
        p.fillRect(inner, shade(inner, item.Color, item.ColorTo, false));

    // Track along the left edge, with a bump to grip.
    if (!bx.track.isEmpty()) {
        p.fillRect(bx.track, toQColor(selected ? item.TrackSelectColor : item.TrackColor));
        // The bump stays three pixels clear of both ends, so a track of 8 or less gets none.
        if (b.TrackBump && bx.track.height() > 8) {
            const int x = bx.track.left() + bx.track.width() / 2;
            p.setPen(toQColor(b.TrackColor));
            p.drawLine(x, bx.track.top() + 3, x, bx.track.bottom() - 3);
        }
    }

    // Completion bar: red for the done part, white for the rest, black outline.
    if (!bx.completion.isEmpty()) {
        const QRect bar = bx.completion;
        // Kept within 0 to 100, so the red part cannot leave its outline. In a bar 102 wide, 45
        // percent fill 45 of the 100 pixels inside.
        const int done = std::clamp(item.Completion, 0, 100);
        p.fillRect(bar, Qt::white);
        if (item.CompletionDisplay == cdHorizontal) {
            const int w = (bar.width() - 2) * done / 100;
            if (w > 0)
                p.fillRect(QRect(bar.left() + 1, bar.top() + 1, w, bar.height() - 2), QColor(255, 0, 0));
        } else {
            const int h = (bar.height() - 2) * done / 100;
            // Fills from the bottom up, ending one pixel above the bar's last row, where the
            // outline goes.
            if (h > 0)
                p.fillRect(QRect(bar.left() + 1, bar.bottom() - h, bar.width() - 2, h), QColor(255, 0, 0));
        }
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
    }

    // On paper no text of an item reaches beyond its frame, over a neighbour.
    const bool paper = b.MinCaptionPixelSize > 0;
    const QRect textClip = paper ? inner & clip : clip;
    if (paper)
        p.setClipRect(textClip);

    // Caption bar.
    if (!bx.caption.isEmpty()) {
        const CaptionColors cc = captionColors(b, item);
        p.fillRect(bx.caption, shade(bx.caption, item.CaptionBkg, cc.to, true));
        const ItemMarkup &cap = item.captionMarkup();
        const int width = bx.caption.width() - 3;
        // CaptionKeepLength tells the layout how many leading characters are the ones to keep when
        // the caption is shortened. lineHeight() and overflows() below speak of this layout.
        cap.layout(item.CaptionFont, width, item.CaptionKeepLength);
        QPoint at(bx.caption.left() + 2, bx.caption.top() + 1);
        int height = bx.caption.height();
        if (paper && cap.lineHeight() > height) {
            // Rows too low for the caption's line: one line of a smaller
            // font, so the order number still shows.
            QFont small = item.CaptionFont;
            // A font set in points is converted at 96 dots per inch, so 9 points start as 12
            // pixels.
            int px = small.pixelSize() > 0 ? small.pixelSize() : int(std::lround(small.pointSizeF() * 96 / 72));
            // Shrinks a pixel at a time and lays out again each time, until the line fits or the
            // smallest size is reached. If it still does not fit, it is painted at that size.
            while (px > b.MinCaptionPixelSize && cap.lineHeight() > height) {
                small.setPixelSize(--px);
                cap.layout(small, width, item.CaptionKeepLength);
            }
            // The line is centred on the bar and paint() gets at least a line's height, even where
            // that is more than the bar has; textClip holds it inside the frame.
            at.setY(bx.caption.top() + (height - cap.lineHeight()) / 2);
            height = std::max(height, cap.lineHeight());
        }
        // The clip is narrowed for a caption that runs over, then set back so that the body text
        // is not cut to the bar.
        if (cap.overflows())
            p.setClipRect(bx.caption.adjusted(0, 0, -1, 0) & textClip);
        cap.paint(p, at, height, toQColor(cc.text), toQColor(cc.text));
        if (cap.overflows())
            p.setClipRect(textClip);
    }

    // Body text, where there is room for a line of it.
    if (bx.text.height() >= fontHeight(item.Font) && bx.text.width() > 0) {
        const ItemMarkup &body = item.bodyMarkup();
        body.layout(item.Font, bx.text.width());
        if (body.overflows())
            p.setClipRect(bx.text & textClip);
        body.paint(p, bx.text.topLeft(), bx.text.height(), toQColor(selected ? item.SelectFontColor : item.FontColor),
                   toQColor(b.LinkColor));
        if (body.overflows())
            p.setClipRect(textClip);
    }
    // textClip ends inside the frame, so the border would vanish on paper if the caller's clip
    // were not set again.
    if (paper)
        p.setClipRect(clip);

    // Border last, so the rounded corners stay clean.
    p.setRenderHint(QPainter::Antialiasing, item.Shape == psRounded);
    p.setBrush(Qt::NoBrush);
    p.setPen(toQColor(selected ? item.TrackSelectColor : item.BorderColor));
    // Moves the line onto pixel centres: at whole coordinates an antialiased line one pixel wide
    // would smear over two.
    const QRectF edge = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    if (item.Shape == psRounded)
        p.drawRoundedRect(edge, kRadius, kRadius);
    else
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Paints an item as one line: the caption with its shade across the whole inside, and the body's
// first link at the right. clip has the same meaning as in paintItem().
void BoardPainter::paintHeaderItem(QPainter &p, const BoardPaintState &b, const PlannerItem &item, const QRect &frame,
                                   bool selected, const QRect &clip)
{
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    const CaptionColors cc = captionColors(b, item);
    if (selected)
        p.fillRect(inner, shade(inner, item.SelectColor, item.SelectColorTo, true));
    else
        p.fillRect(inner, shade(inner, item.CaptionBkg, cc.to, true));
    const HeaderBoxes hb = headerItemBoxes(item, frame);
    const ItemMarkup &cap = item.captionMarkup();
    cap.layout(item.CaptionFont, hb.caption.width() - 3, item.CaptionKeepLength);
    // Text and link share this colour, so a selected item changes both together.
    const QColor text = toQColor(selected ? item.SelectFontColor : cc.text);
    if (cap.overflows())
        p.setClipRect(hb.caption & clip);
    cap.paint(p, QPoint(hb.caption.left() + 2, inner.top() + (inner.height() - cap.lineHeight()) / 2), inner.height(),
              text, text);
    if (cap.overflows())
        p.setClipRect(clip);
    if (!hb.link.isEmpty()) {
        // In the caption's colour: the band's shade leaves the board's link
        // colour unreadable on many order colours.
        const QFont font = headerLinkFont(item);
        p.setFont(font);
        p.setPen(text);
        // Keeps two pixels clear at the right. headerItemBoxes() allows 4 beyond the link's text,
        // so a link given its full width is not elided here.
        const QRect box = hb.link.adjusted(0, 0, -2, 0);
        p.setClipRect(hb.link & clip);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(hb.linkText, Qt::ElideRight, box.width()));
        p.setClipRect(clip);
    }
    p.setRenderHint(QPainter::Antialiasing, item.Shape == psRounded);
    p.setBrush(Qt::NoBrush);
    p.setPen(toQColor(selected ? item.TrackSelectColor : item.BorderColor));
    if (item.Shape == psRounded)
        p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    else
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Tells how wide a frame must be to show the caption's kept start and the widest link of the body
// whole. BoardItems::lanes() uses it to widen columns whose items stand side by side; 0 means the
// item asks for nothing.
int BoardPainter::wholeMarksWidth(int trackWidth, const PlannerItem &item)
{
    const int kept = item.CaptionType != ctNone ? item.captionMarkup().keptWidth(item.CaptionFont, item.CaptionKeepLength) : 0;
    const int link = item.bodyMarkup().widestLink(item.Font);
    if (kept == 0 && link == 0)
        return 0;
    // What the boxes leave of a wide, tall frame (track and vertical bar in
    // place); a narrower frame only loses the track and gains room.
    const QRect probe(0, 0, 1000, 1000);
    // What the boxes take off the probe is the fixed cost of borders, track and bar. With a track
    // of 5, the caption box is 993 of 1000 and its text 990, so a kept start of 50 needs a frame
    // of 60.
    const ItemBoxes bx = itemBoxes(trackWidth, item, probe);
    int width = 0;
    if (kept > 0)
        width = kept + probe.width() - (bx.caption.width() - 3);
    // Caption and link lie one above the other, so the wider need counts, not their sum.
    if (link > 0)
        width = std::max(width, link + probe.width() - bx.text.width());
    return width;
}

// Must follow the offsets at which paintSidebar() draws hour and minutes, as that is where it
// decides whether the last label crosses the closing line.
int BoardPainter::hourLabelHeight(const SidebarSettings &sidebar)
{
    // As painted: the hour one pixel, the minutes two below the row's top.
    return std::max(1 + QFontMetrics(hourFont(sidebar)).height(), 2 + QFontMetrics(sidebar.Font).height());
}

// Answers whether an item would show its texts uncut in this frame, by laying them out as painting
// does. This changes the layout held in the item's markup, which is harmless to painting since
// that lays out again first.
bool BoardPainter::showsWholeTexts(int trackWidth, const PlannerItem &item, const QRect &frame)
{
    const ItemMarkup &cap = item.captionMarkup();
    if (item.InHeader) {
        const QRect inner = frame.adjusted(1, 1, -1, -1);
        const HeaderBoxes hb = headerItemBoxes(item, frame);
        cap.layout(item.CaptionFont, hb.caption.width() - 3, item.CaptionKeepLength);
        const bool linkWhole = hb.linkText.isEmpty()
            || QFontMetrics(headerLinkFont(item)).horizontalAdvance(hb.linkText) + 4 <= hb.link.width();
        // The line may be two pixels higher than the inside, which is the full height of the
        // frame.
        return linkWhole && !cap.shortened() && cap.lineHeight() <= inner.height() + 2;
    }
    const ItemBoxes bx = itemBoxes(trackWidth, item, frame);
    if (item.CaptionType != ctNone) {
        cap.layout(item.CaptionFont, bx.caption.width() - 3, item.CaptionKeepLength);
        if (bx.caption.isEmpty() || cap.shortened() || bx.caption.height() < cap.lineHeight())
            return false;
    }
    // An item that should show a completion bar but has no room for it does not count as whole
    // either.
    if (item.CompletionDisplay != cdNone && bx.completion.isEmpty())
        return false;
    const ItemMarkup &body = item.bodyMarkup();
    // With no body lines there is nothing to fit, so the width and height of the text box do not
    // matter.
    if (body.usedLines() == 0)
        return true;
    if (bx.text.width() <= 0)
        return false;
    body.layout(item.Font, bx.text.width());
    // Both directions count: no line shortened in width, and all lines together no higher than the
    // box.
    return !body.shortened() && body.usedLines() * body.lineHeight() <= bx.text.height();
}

QStringList BoardPainter::elidedNames(const QStringList &names, const QFont &font, const QVector<int> &widths)
{
    const QFontMetrics fm(font);
    QStringList out;
    out.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QString &n = names.at(i);
        // A name past the end of widths gets width 0, as value() returns that for a missing index.
        out << (fm.horizontalAdvance(n) <= widths.value(i) ? n : fm.elidedText(n, Qt::ElideRight, widths.value(i)));
    }
    // Different names that came out alike keep their ends instead, then
    // their both ends.
    for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle}) {
        // Collects, for each shown text, the different names behind it. Being a set, it does not
        // count one name used for two columns as a clash.
        QHash<QString, QSet<QString>> sources;
        for (int i = 0; i < names.size(); ++i)
            sources[out.at(i)].insert(names.at(i));
        bool changed = false;
        for (int i = 0; i < names.size(); ++i) {
            if (sources.value(out.at(i)).size() > 1) {
                // Two names that both came out as "Meeting r…" are told apart as "…m north" and
                // "…m south". sources was filled before this loop, so changing one entry does not
                // hide the clash from the next.
                out[i] = fm.elidedText(names.at(i), mode, widths.value(i));
                changed = true;
            }
        }
        // Without a clash there is nothing left to try. Names still alike after the pass that
        // keeps both ends stay alike.
        if (!changed)
            break;
    }
    return out;
}
