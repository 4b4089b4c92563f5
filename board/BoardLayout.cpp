/*
 * Joins a look, the columns and the items into a geometry and a paint state, and keeps the header
 * names elided for the column widths at hand. Lanes come first: their count sets the height of the
 * header band, their widths go into the geometry, and item frames need both the geometry and the
 * lanes. BoardLayout refers to what it was given, which must outlive it, while HeaderNames holds
 * its last result and the inputs it came from.
 */
#include "board/BoardLayout.h"

#include "board/BoardPainter.h"

#include <algorithm>
#include <limits>

BoardLayout::BoardLayout(const BoardLook &look, const BoardColumns &columns, const BoardItems &items,
                         int minColumnWidth, int zoom, int reservedBand)
    : m_look(look)
    , m_columns(columns)
    , m_items(items)
    , m_minColumnWidth(minColumnWidth)
    , m_zoom(zoom)
    , m_reservedBand(reservedBand)
{
}

const BoardItems::Lanes &BoardLayout::lanes() const
{
    return m_items.lanes(m_columns.positions, m_look.TrackWidth, m_look.ItemGap);
}

int BoardLayout::naturalHeaderBandHeight() const
{
    const int n = lanes().headerLanes;
    // The 2 extra pixels leave room for the one-pixel offset at which BoardItems::frame() starts
    // the first lane.
    return n > 0 ? n * m_look.Header.ItemHeight + 2 : 0;
}

int BoardLayout::headerBandHeight() const
{
    return std::max(naturalHeaderBandHeight(), m_reservedBand);
}

BoardGeometry BoardLayout::geometry(const QSize &size, int scrollY, int scrollbarWidth, int scrollX,
                                    int hscrollbarHeight) const
{
    BoardGeometry::Params p;
    p.width = size.width();
    p.height = size.height();
    p.titleHeight = m_look.Caption.Visible ? m_look.Caption.Height : 0;
    p.headerHeight = m_look.Header.Height;
    p.loadHeight = m_look.Header.LoadHeight;
    p.headerBandHeight = headerBandHeight();
    p.sidebarWidth = m_look.Sidebar.Width;
    p.scrollbarWidth = scrollbarWidth;
    p.positions = m_columns.positions;
    p.positionGroup = m_columns.positionGroup;
    p.positionGap = m_look.PositionGap;
    p.displayUnit = m_look.Display.DisplayUnit;
    p.displayStart = m_look.Display.DisplayStart;
    p.displayEnd = m_look.Display.DisplayEnd;
    p.displayScale = m_look.Display.DisplayScale;
    p.scrollY = scrollY;
    p.minColumnWidth = m_minColumnWidth;
    const QVector<int> &widths = lanes().widths;
    if (!widths.isEmpty()) {
        p.columnMinWidths = widths;
        if (m_zoom > 100) {
            // Works on the copy in p, so the cached lane widths stay unscaled. The product is
            // taken in 64 bits and rounded down: 129 at zoom 150 gives 193.
            for (int &w : p.columnMinWidths)
                w = int(qint64(w) * m_zoom / 100);
        }
    }
    p.scrollX = scrollX;
    p.hscrollbarHeight = hscrollbarHeight;
    return BoardGeometry(p);
}

QRect BoardLayout::itemRect(const PlannerItem &item, const BoardGeometry &geo) const
{
    // Called for what it writes into the items, not for its result: frame() would otherwise use
    // lanes from before the last change.
    lanes();
    return BoardItems::frame(item, geo, m_look.Header.ItemHeight, m_look.ItemGap);
}

BoardPaintState BoardLayout::paintState(const BoardGeometry &geo, const QStringList &headerNames) const
{
    BoardPaintState s;
    // Each assignment fills just that base part of the state; selection, drag and present moment
    // keep their defaults.
    static_cast<BoardLook &>(s) = m_look;
    static_cast<BoardColumns &>(s) = m_columns;
    s.headerNames = headerNames;
    lanes();
    const std::vector<PlannerItem *> &shown = m_items.shown();
    s.items.reserve(int(shown.size()));
    for (const PlannerItem *item : shown)
        s.items.append({item, BoardItems::frame(*item, geo, m_look.Header.ItemHeight, m_look.ItemGap)});
    return s;
}

const QStringList &HeaderNames::names(const BoardLayout &layout, const HeaderSettings &header, const BoardGeometry &geo)
{
    int narrowest = std::numeric_limits<int>::max();
    for (int c = 0; c < geo.columnCount(); ++c)
        narrowest = std::min(narrowest, geo.columnWidth(c));
    // Takes off the two pixels the painter leaves on either side of a text. Without columns there
    // is no narrowest one, so the width is 0.
    const int width = geo.columnCount() > 0 ? std::max(0, narrowest - 4) : 0;
    // All as wide as the narrowest column, so they read alike; a column
    // widened for its lanes shows what fits it.
    QVector<int> widths(header.Captions.size(), width);
    for (int c = 0; c < geo.columnCount() && c < widths.size(); ++c) {
        if (layout.laneWidth(c) > 0)
            widths[c] = std::max(width, geo.columnWidth(c) - 4);
    }
    // The geometry itself is not compared: a resize that leaves the text widths alone reuses the
    // names.
    if (!m_valid || widths != m_widths || m_source != header.Captions || !(m_font == header.Font)) {
        m_valid = true;
        m_widths = widths;
        m_source = header.Captions;
        m_font = header.Font;
        m_names = BoardPainter::elidedNames(header.Captions, header.Font, widths);
    }
    return m_names;
}
