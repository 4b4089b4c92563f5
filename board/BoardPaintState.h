#pragma once

#include "board/BoardColors.h"
#include "board/ColumnLoad.h"
#include "board/PlannerSettings.h"

#include <QDateTime>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <map>

class PlannerItem;

// How a board looks: its settings, as plain values. What lays out an item's
// parts (its boxes, its widths) needs only this. The board on screen is one;
// a printed page takes a copy.
struct BoardLook
{
    CaptionSettings Caption;
    HeaderSettings Header;
    SidebarSettings Sidebar;
    DisplaySettings Display;
    TColor SelectColor = 16109705; // selected cells
    TColor TrackColor = clSilver;  // shade of the track bump
    bool TrackBump = true;
    int TrackWidth = 5;            // the grip along an item's left edge
    int ItemGap = 9;               // free room at the right of each column
    bool ShowLinks = false;        // lines between linked items; items here carry no such links
    bool IndicateNonVisibleItems = true;
    int PositionGap = 2;           // between day groups only
    TColor PositionGapColor = clGray;
    TColor LinkColor = clBlue;
    // Caption text in black or white, whichever reads on the caption's
    // colours, with the far end of the shade adjusted where neither does.
    bool ReadableCaptions = true;
    // For paper: an item too low for its caption line writes the caption in
    // one line of a smaller font, down to this pixel size, and no item's text
    // reaches beyond its own frame. 0: captions keep their font.
    int MinCaptionPixelSize = 0;
};

// A board's columns: day groups of resources, the current day's columns and
// the working hours of each column that has its own.
struct BoardColumns
{
    int positions = 0;
    int positionGroup = 1;
    int currentFirst = -1;
    int currentCount = 0;
    std::map<int, PositionProp> positionProps;
    QVector<ColumnLoad> loads; // per column; a column beyond it has no load shown

    const PositionProp *findPositionProp(int column) const
    {
        const auto it = positionProps.find(column);
        return it == positionProps.end() ? nullptr : &it->second;
    }
};

// Everything a paint of a board shows, as a value the board fills and
// BoardPainter reads (as an item delegate reads its style option): the look,
// the columns, the items with their frames, the selection and the drag.
struct BoardPaintState : BoardLook, BoardColumns
{
    struct Item
    {
        const PlannerItem *item = nullptr;
        QRect frame; // where the board lays it out now
    };

    QStringList headerNames; // over each column, elided to fit
    QDateTime now;      // the present moment: its row, the time line
    int presentRow = 0; // the row of now

    QVector<Item> items; // in painting order
    const PlannerItem *selected = nullptr;
    QRect selectedFrame;
    int selColumn = -1;
    int selFrom = -1;
    int selTo = -1;
    const PlannerItem *dragged = nullptr; // painted at dragTarget, not in its place
    QRect dragTarget;

    bool isCurrentColumn(int column) const
    {
        return currentCount > 0 && column >= currentFirst && column < currentFirst + currentCount;
    }
};
