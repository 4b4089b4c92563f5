#pragma once

#include <QPoint>
#include <QRect>
#include <QTime>
#include <QVector>

#include <algorithm>

// Where everything of a board lies, for a given size: title bar, the two
// header rows, the band of header items, the time column and the grid of
// columns (day groups of equal columns) and 15-minute rows. Pure: no widget,
// no items; the painter and the hit-testing share it.
class BoardGeometry
{
public:
    struct Params
    {
        int width = 0;
        int height = 0;
        int titleHeight = 20;      // 0: no title bar
        int headerHeight = 34;     // two rows: dates over day groups, names over columns
        int loadHeight = 0;        // the load bars, below the two header rows; 0: none
        int headerBandHeight = 0;  // header items, below the two header rows
        int sidebarWidth = 40;
        int scrollbarWidth = 0;    // taken from the right edge when the grid scrolls
        int positions = 0;         // columns
        int positionGroup = 1;     // columns per day group
        int positionGap = 2;       // pixels between day groups
        int displayUnit = 15;      // minutes per row
        int displayStart = 28;     // first row, counted from midnight
        int displayEnd = 76;       // last row, included
        int displayScale = 20;     // pixels per row
        int scrollY = 0;           // pixels of the grid scrolled out at the top
        // Columns narrower than this make the grid wider than the view; it
        // then scrolls sideways under fixed time column and header corner.
        // 0: the columns always share the view's width.
        int minColumnWidth = 0;
        // Per column, the least width it takes beyond minColumnWidth (what
        // its items standing side by side need); missing entries are 0.
        // With minColumnWidth 0 they hold while the other columns keep at
        // least half an equal share of the view; beyond that these columns
        // give way in proportion to their widths.
        QVector<int> columnMinWidths;
        int scrollX = 0;           // pixels of the columns scrolled out at the left
        int hscrollbarHeight = 0;  // taken from the bottom when the grid scrolls sideways
    };

    BoardGeometry() : BoardGeometry(Params()) {}
    explicit BoardGeometry(const Params &params);

    const Params &params() const { return m_p; }

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_p.positions; }
    int groupCount() const;
    int dayOfColumn(int column) const { return m_p.positionGroup > 0 ? column / m_p.positionGroup : 0; }

    QRect titleRect() const;
    QRect headerRect() const;          // both header rows, the load bars and the band, full width
    QRect headerGroupRect(int group) const;
    QRect headerColumnRect(int column) const;
    QRect headerLoadRect(int column) const; // the column's load bar and its margin
    QRect headerBandRect() const;      // over the columns only
    QRect headerCornerRect() const;    // above the time column
    QRect sidebarRect() const;         // visible part, beside the grid
    QRect gridViewRect() const;        // the visible part of the grid

    int gridTop() const { return m_gridTop; }
    // The view of the columns (widget x); columns may lie outside it.
    int columnsLeft() const { return m_p.sidebarWidth; }
    int columnsRight() const { return std::max(m_p.sidebarWidth, m_p.width - m_p.scrollbarWidth); }
    int viewWidth() const { return columnsRight() - columnsLeft(); }
    // All columns and gaps side by side; wider than the view when it scrolls.
    int contentWidth() const { return m_contentWidth; }
    bool scrollsHorizontally() const { return m_contentWidth > viewWidth(); }
    int maxScrollX() const { return std::max(0, m_contentWidth - viewWidth()); }
    // Day group whose columns show first at the left of the view.
    int firstVisibleGroup() const;
    // Whether the column lies wholly inside the view.
    bool columnFullyVisible(int column) const;
    int columnLeft(int column) const;
    int columnRight(int column) const; // exclusive
    int columnWidth(int column) const { return columnRight(column) - columnLeft(column); }
    // Left of the day group's first column to the right of its last.
    int groupLeft(int group) const;
    int groupRight(int group) const;

    // Widget y of the top of row (may lie outside the view).
    int rowTop(int row) const { return m_gridTop + row * m_p.displayScale - m_p.scrollY; }
    QRect cellRect(int column, int row) const;
    QRect cellsRect(int column, int firstRow, int endRow) const;

    // Column under x, or -1 (time column, gaps, outside).
    int columnAt(int x) const;
    // Nearest column to x within the view, never -1 while there are columns.
    int nearestColumn(int x) const;
    // Row under y in grid rows; may be negative or >= rowCount().
    int rowAt(int y) const;

    int contentHeight() const { return m_rows * m_p.displayScale; }
    int visibleGridHeight() const;
    int maxScroll() const;
    int firstVisibleRow() const;
    int lastVisibleRow() const;        // inclusive

    // Minutes from midnight at which row starts; the end of row is rowStartMinute(row + 1).
    int rowStartMinute(int row) const { return (m_p.displayStart + row) * m_p.displayUnit; }

    // Row of a time of day (seconds ignored): (h*60+m) div unit - displayStart;
    // times before the first row give negative rows.
    static int absTimeToCell(const QTime &time, int displayUnit, int displayStart);
    int absTimeToCell(const QTime &time) const { return absTimeToCell(time, m_p.displayUnit, m_p.displayStart); }

private:
    Params m_p;
    int m_rows = 0;
    int m_gridTop = 0;
    int m_contentWidth = 0;
    QVector<int> m_lefts; // positions + 1 entries; the last is the right edge of the last column
};
