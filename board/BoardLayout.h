#pragma once

#include "board/BoardGeometry.h"
#include "board/BoardItems.h"
#include "board/BoardPaintState.h"

#include <QFont>
#include <QSize>
#include <QStringList>
#include <QVector>

// How a board's look, columns and items lie out in a size: what the board on
// screen and a printed page share. Holds references only; build one where
// it is needed.
class BoardLayout
{
public:
    // minColumnWidth: the narrowest column (0: the columns share the width);
    // zoom above 100 widens what lanes need by as much; reservedBand: the
    // header band is at least this high (to stand level with a board beside).
    BoardLayout(const BoardLook &look, const BoardColumns &columns, const BoardItems &items, int minColumnWidth,
                int zoom = 100, int reservedBand = 0);

    const BoardItems::Lanes &lanes() const;
    int naturalHeaderBandHeight() const;
    int headerBandHeight() const;
    int laneWidth(int column) const { return lanes().widths.value(column); }

    BoardGeometry geometry(const QSize &size, int scrollY = 0, int scrollbarWidth = 0, int scrollX = 0,
                           int hscrollbarHeight = 0) const;
    QRect itemRect(const PlannerItem &item, const BoardGeometry &geo) const;

    // The look, the columns and the shown items with their frames; no
    // selection, drag or present moment.
    BoardPaintState paintState(const BoardGeometry &geo, const QStringList &headerNames) const;

private:
    const BoardLook &m_look;
    const BoardColumns &m_columns;
    const BoardItems &m_items;
    int m_minColumnWidth;
    int m_zoom;
    int m_reservedBand;
};

// The header's resource names elided to their columns, worked out again
// only when names, font or widths change.
class HeaderNames
{
public:
    const QStringList &names(const BoardLayout &layout, const HeaderSettings &header, const BoardGeometry &geo);
    void invalidate() { m_valid = false; }

private:
    bool m_valid = false;
    QStringList m_source;
    QStringList m_names;
    QVector<int> m_widths;
    QFont m_font;
};
