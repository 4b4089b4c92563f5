#pragma once

#include "BoardColors.h"
#include "PlannerSettings.h"

#include <QDateTime>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <map>

class PlannerItem;

// How a board looks: its settings, as plain values. What lays out an item's
// parts (its boxes, its widths) needs only this.
struct BoardLook
{
    CaptionSettings Caption;
    HeaderSettings Header;
    SidebarSettings Sidebar;
    DisplaySettings Display;
    TColor SelectColor = clBlack;
    TColor TrackColor = clBlack;
    bool TrackBump = true;
    int TrackWidth = 5;
    bool IndicateNonVisibleItems = true;
    TColor PositionGapColor = clBlack;
    TColor LinkColor = clBlack;
    bool ReadableCaptions = true;
    int MinCaptionPixelSize = 0;
};

// Everything a paint of a board shows, as a value the board fills and
// BoardPainter reads (as an item delegate reads its style option): the look,
// the columns, the items with their frames, the selection and the drag.
struct BoardPaintState : BoardLook
{
    struct Item
    {
        const PlannerItem *item = nullptr;
        QRect frame; // where the board lays it out now
    };

    int positionGroup = 1;
    int currentFirst = -1; // the current day's columns
    int currentCount = 0;
    QStringList headerNames; // over each column, elided to fit
    std::map<int, PositionProp> positionProps; // working hours per column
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
    const PositionProp *findPositionProp(int column) const
    {
        const auto it = positionProps.find(column);
        return it == positionProps.end() ? nullptr : &it->second;
    }
};
