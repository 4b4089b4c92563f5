/*
 * Turns one set of board parameters into pixel positions. The constructor clamps the parameters,
 * fixes the vertical layout and stores the columns' left edges in m_lefts, with day gaps and
 * sideways scroll already worked in. The rectangles and hit tests then only read these results, so
 * a new size or scroll position needs a new object. Columns either share the view's width, with
 * wide ones held at a floor, or keep their floors and scroll sideways.
 */
#include "board/BoardGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// Rounds down where C++ division rounds toward zero. rowAt needs this above the grid: 5 pixels
// above row 0 at 20 pixels per row, -5 / 20 would give row 0, and the correction makes it -1.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Left offsets (n + 1 of them) of n columns sharing avail pixels, none
// narrower than its floor (the floors add up to no more than avail). Columns
// whose floor lies above the equal share of what the others leave take their
// floor; the rest share the remainder as evenly as pixels allow, so without
// floors column c starts at c * avail / n.
QVector<qint64> shareWidths(const QVector<int> &floors, int n, qint64 avail)
{
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Widest floor first: once one floor fits the equal share, the smaller ones after it fit too
    // and the loop can stop.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return floors.value(a) > floors.value(b); });
    QVector<bool> held(n, false);
    qint64 heldWidth = 0;
    int free = n;
    for (int c : order) {
        const qint64 f = floors.value(c);
        // Multiplying instead of dividing avoids rounding the share. With 100 pixels and floors
        // 60, 10, 10, the first is held (180 > 100); then 10 * 2 fits in the remaining 40, giving
        // offsets 0, 60, 80, 100. The last free column is never held, so it takes up whatever is
        // left.
        if (free <= 1 || f * free <= avail - heldWidth)
            break;
        held[c] = true;
        heldWidth += f;
        --free;
    }
    const qint64 rest = avail - heldWidth;
    QVector<qint64> offsets(n + 1, 0);
    qint64 heldBefore = 0;
    int freeBefore = 0;
    for (int c = 0; c < n; ++c) {
        // Computed from the count of free columns so far, not by adding rounded widths, so
        // rounding does not pile up: 100 pixels over three free columns start at 0, 33 and 66 and
        // end at 100.
        offsets[c] = heldBefore + (free > 0 ? freeBefore * rest / free : 0);
        if (held[c])
            heldBefore += floors.value(c);
        else
            ++freeBefore;
    }
    offsets[n] = heldBefore + (free > 0 ? rest : 0);
    return offsets;
}

// The floors a view too narrow for them all can keep while every column
// keeps at least least pixels: scaled down evenly.
QVector<int> scaledFloors(const QVector<int> &floors, int n, qint64 avail, double least)
{
    auto total = [&](double f) {
        double sum = 0;
        for (int c = 0; c < n; ++c)
            sum += std::max(std::floor(f * floors.value(c)), least);
        return sum;
    };
    if (total(1.0) <= double(avail))
        return floors;
    // Bisection on the scale factor: lo moves only to factors that fit, hi only to ones that do
    // not. For 200 pixels, floors 300 and 0 and a least of 50, the first floor becomes 150 and the
    // other column keeps 50.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (total(mid) <= double(avail) ? lo : hi) = mid;
    }
    QVector<int> out(n);
    for (int c = 0; c < n; ++c)
        out[c] = int(std::floor(lo * floors.value(c)));
    return out;
}
}

BoardGeometry::BoardGeometry(const Params &params)
    : m_p(params)
{
    // The group, unit and scale are used as divisors, so they must be at least 1.
    m_p.positions = std::max(0, m_p.positions);
    m_p.positionGroup = std::max(1, m_p.positionGroup);
    m_p.displayUnit = std::max(1, m_p.displayUnit);
    m_p.displayScale = std::max(1, m_p.displayScale);
    // displayEnd is included: rows 28 to 76 make 49. An end before the start leaves no rows.
    m_rows = std::max(0, m_p.displayEnd - m_p.displayStart + 1);
    m_p.loadHeight = std::max(0, m_p.loadHeight);
    m_gridTop = m_p.titleHeight + m_p.headerHeight + m_p.loadHeight + m_p.headerBandHeight;
    m_p.hscrollbarHeight = std::max(0, m_p.hscrollbarHeight);
    // maxScroll() reads the row count, grid top and scrollbar height, so those must be settled
    // first.
    m_p.scrollY = std::clamp(m_p.scrollY, 0, maxScroll());

    // Columns share the width, none narrower than the minimum and its own
    // least width; when they do not fit, each is just that wide and the view
    // scrolls sideways. Gaps lie only between day groups.
    const int n = m_p.positions;
    m_lefts.resize(n + 1);
    const int gaps = std::max(0, groupCount() - 1) * m_p.positionGap;
    const int view = viewWidth();
    const int avail = std::max(0, view - gaps);
    QVector<int> floors;
    bool anyFloor = false;
    // When no column asks for more than the common minimum and that minimum is 0, floors stays
    // empty, reads as 0 everywhere and the columns get equal shares.
    for (int c = 0; c < n && !anyFloor; ++c)
        anyFloor = m_p.columnMinWidths.value(c) > std::max(0, m_p.minColumnWidth);
    if (anyFloor || m_p.minColumnWidth > 0) {
        floors.resize(n);
        for (int c = 0; c < n; ++c)
            floors[c] = std::max({0, m_p.minColumnWidth, m_p.columnMinWidths.value(c)});
    }
    qint64 least = 0;
    for (int f : floors)
        least += f;
    const bool wide = n > 0 && m_p.minColumnWidth > 0 && least > avail;
    QVector<qint64> offsets;
    if (wide) {
        offsets.resize(n + 1);
        offsets[0] = 0;
        for (int c = 0; c < n; ++c)
            offsets[c + 1] = offsets[c] + floors[c];
        // Must be set before the clamp below, because maxScrollX() reads it.
        m_contentWidth = int(least) + gaps;
        m_p.scrollX = std::clamp(m_p.scrollX, 0, maxScrollX());
    } else {
        if (m_p.minColumnWidth <= 0 && anyFloor && n > 0)
            floors = scaledFloors(floors, n, avail, double(avail) / (2.0 * n));
        offsets = shareWidths(floors, n, avail);
        m_contentWidth = view;
        m_p.scrollX = 0;
    }
    for (int c = 0; c <= n; ++c) {
        // The closing entry counts the gaps before the last group, not one after it. With 6
        // columns in groups of 3 and a gap of 2, entries 3 to 6 are all shifted by 2.
        const int g = (c == n) ? std::max(0, groupCount() - 1) : c / m_p.positionGroup;
        m_lefts[c] = columnsLeft() + g * m_p.positionGap + int(offsets[c]) - m_p.scrollX;
    }
}

int BoardGeometry::groupCount() const
{
    // Rounds up, so a short last group counts: 7 columns in groups of 3 make 3 groups.
    return (m_p.positions + m_p.positionGroup - 1) / m_p.positionGroup;
}

QRect BoardGeometry::titleRect() const
{
    return QRect(0, 0, m_p.width, m_p.titleHeight);
}

QRect BoardGeometry::headerRect() const
{
    return QRect(0, m_p.titleHeight, m_p.width, m_p.headerHeight + m_p.loadHeight + m_p.headerBandHeight);
}

QRect BoardGeometry::headerGroupRect(int group) const
{
    const int h = m_p.headerHeight / 2;
    // QRect built from two points includes both corners, hence the - 1 on the exclusive edges.
    return QRect(QPoint(groupLeft(group), m_p.titleHeight), QPoint(groupRight(group) - 1, m_p.titleHeight + h - 1));
}

QRect BoardGeometry::headerColumnRect(int column) const
{
    const int h = m_p.headerHeight / 2;
    return QRect(QPoint(columnLeft(column), m_p.titleHeight + h),
                 QPoint(columnRight(column) - 1, m_p.titleHeight + m_p.headerHeight - 1));
}

QRect BoardGeometry::headerLoadRect(int column) const
{
    return QRect(columnLeft(column), m_p.titleHeight + m_p.headerHeight, columnWidth(column), m_p.loadHeight);
}

QRect BoardGeometry::headerBandRect() const
{
    return QRect(columnsLeft(), m_p.titleHeight + m_p.headerHeight + m_p.loadHeight, columnsRight() - columnsLeft(),
                 m_p.headerBandHeight);
}

QRect BoardGeometry::headerCornerRect() const
{
    return QRect(0, m_p.titleHeight, m_p.sidebarWidth, m_p.headerHeight + m_p.loadHeight + m_p.headerBandHeight);
}

QRect BoardGeometry::sidebarRect() const
{
    return QRect(0, m_gridTop, m_p.sidebarWidth, visibleGridHeight());
}

QRect BoardGeometry::gridViewRect() const
{
    return QRect(columnsLeft(), m_gridTop, columnsRight() - columnsLeft(), visibleGridHeight());
}

int BoardGeometry::columnLeft(int column) const
{
    if (m_p.positions == 0)
        return columnsLeft();
    // A column equal to the number of positions is allowed and gives the right edge of the last
    // column.
    return m_lefts[std::clamp(column, 0, m_p.positions)];
}

int BoardGeometry::columnRight(int column) const
{
    if (m_p.positions == 0)
        return columnsLeft();
    column = std::clamp(column, 0, m_p.positions - 1);
    if (column + 1 == m_p.positions)
        return m_lefts[m_p.positions];
    // The next column may start a new group behind a gap.
    const bool groupEnds = (column + 1) % m_p.positionGroup == 0;
    return m_lefts[column + 1] - (groupEnds ? m_p.positionGap : 0);
}

int BoardGeometry::groupLeft(int group) const
{
    return columnLeft(group * m_p.positionGroup);
}

int BoardGeometry::groupRight(int group) const
{
    // The last group may be short, so its end is cut to the columns that exist.
    const int last = std::min(m_p.positions, (group + 1) * m_p.positionGroup) - 1;
    return columnRight(last);
}

QRect BoardGeometry::cellRect(int column, int row) const
{
    return cellsRect(column, row, row + 1);
}

// endRow is exclusive, and the rectangle is not clipped to the view.
QRect BoardGeometry::cellsRect(int column, int firstRow, int endRow) const
{
    const int top = rowTop(firstRow);
    return QRect(columnLeft(column), top, columnWidth(column), rowTop(endRow) - top);
}

int BoardGeometry::columnAt(int x) const
{
    // Columns scrolled beneath the time column still have edges there, so x is checked against the
    // view first.
    if (m_p.positions == 0 || x < columnsLeft() || x >= columnsRight() || x >= m_lefts[m_p.positions])
        return -1;
    const auto it = std::upper_bound(m_lefts.cbegin(), m_lefts.cbegin() + m_p.positions, x);
    const int c = int(it - m_lefts.cbegin()) - 1;
    // x past the found column's right edge lies in a day gap.
    if (c < 0 || x >= columnRight(c))
        return -1;
    return c;
}

int BoardGeometry::nearestColumn(int x) const
{
    if (m_p.positions == 0)
        return -1;
    // Pulled into the view first, so a point outside it does not pick a column scrolled away. A
    // point in a gap goes to the column on its left.
    x = std::clamp(x, columnsLeft(), std::max(columnsLeft(), columnsRight() - 1));
    const auto it = std::upper_bound(m_lefts.cbegin(), m_lefts.cbegin() + m_p.positions, x);
    return std::clamp(int(it - m_lefts.cbegin()) - 1, 0, m_p.positions - 1);
}

int BoardGeometry::rowAt(int y) const
{
    return floorDiv(y - m_gridTop + m_p.scrollY, m_p.displayScale);
}

int BoardGeometry::visibleGridHeight() const
{
    return std::max(0, m_p.height - m_gridTop - m_p.hscrollbarHeight);
}

int BoardGeometry::firstVisibleGroup() const
{
    const int groups = groupCount();
    for (int g = 0; g < groups; ++g) {
        // A group showing only its last pixels already counts as visible.
        if (groupRight(g) > columnsLeft())
            return g;
    }
    return 0;
}

bool BoardGeometry::columnFullyVisible(int column) const
{
    return column >= 0 && column < m_p.positions && columnLeft(column) >= columnsLeft()
        && columnRight(column) <= columnsRight();
}

int BoardGeometry::maxScroll() const
{
    return std::max(0, contentHeight() - visibleGridHeight());
}

int BoardGeometry::firstVisibleRow() const
{
    return std::clamp(m_p.scrollY / m_p.displayScale, 0, std::max(0, m_rows - 1));
}

int BoardGeometry::lastVisibleRow() const
{
    const int bottom = m_p.scrollY + visibleGridHeight() - 1;
    // Also gives 0 for a grid without rows, so callers must check rowCount() before using the
    // result as a row.
    return std::clamp(bottom / m_p.displayScale, 0, std::max(0, m_rows - 1));
}

int BoardGeometry::absTimeToCell(const QTime &time, int displayUnit, int displayStart)
{
    // With 15-minute rows from 28, 8:20 is 500 / 15 = 33, so row 5; 6:00 gives 24 - 28 = -4.
    return (time.hour() * 60 + time.minute()) / std::max(1, displayUnit) - displayStart;
}
