#pragma once

#include "board/BoardColors.h"

#include <QFont>
#include <QString>
#include <QStringList>

// A font of a character height in pixels; a family that is not installed
// falls back to the nearest one.
QFont pixelFont(const QString &family, int px, bool bold = false);

// The settings groups of a board (plain values; a board reads them whenever
// it lays out or paints, so call update() on the board after changing them
// while it is shown).

struct CaptionSettings
{
    CaptionSettings();
    bool Visible = true;
    int Height = 20;
    QFont Font;
    TColor FontColor = clBlack;
    TColor Background = 11524066;
    TColor BackgroundTo = 11524066;
    QString Title; // markup: "<b>" .. "</b>"
};

struct HeaderSettings
{
    HeaderSettings();
    int Height = 34;             // two rows: day groups, then columns
    Qt::Alignment Alignment = Qt::AlignCenter;
    QFont Font;                  // column names
    QFont GroupFont;             // day group captions
    TColor FontColor = clBlack;
    TColor Color = 16645114;     // shades from top to bottom into ColorTo
    TColor ColorTo = 16643051;
    TColor ActiveColor = 16575452; // the current day's group
    TColor ActiveColorTo = 16571329;
    TColor LineColor = 13542013;
    int ItemHeight = 18;         // one lane of header items
    int LoadHeight = 0;          // the row of load bars under the column names; 0: none
    TColor LoadTrack = 15132390;    // a load bar's empty part
    TColor LoadColor = 9137760;     // planned time up to the working hours
    TColor LoadOverColor = 2105520; // planned beyond them, hatched as well
    QStringList GroupCaptions;   // one per day group
    QStringList Captions;        // one per column
    QStringList GroupHints;      // tooltips of the day groups; a caption where missing
};

struct SidebarSettings
{
    SidebarSettings();
    int Width = 40;
    QFont Font;
    TColor FontColor = clBlack;
    double HourFontRatio = 1.4;
    TColor Background = 16645114; // shades from left to right into BackgroundTo
    TColor BackgroundTo = 16643051;
    TColor ActiveColor = 16575452; // beside the selected cells
    TColor ActiveColorTo = 16571329;
    TColor LineColor = 13542013;
    TColor SeparatorLineColor = 13542013;
    TColor Occupied = clWhite;     // beside the selected item's rows
    TColor OccupiedTo = clWhite;
    bool TimeIndicator = true;
    TColor TimeIndicatorColor = clRed;
};

struct DisplaySettings
{
    int DisplayUnit = 15;   // minutes per row
    int DisplayStart = 28;  // first row, counted in units from midnight
    int DisplayEnd = 76;    // last row, included
    int DisplayScale = 20;  // pixels per row
    int ActiveStart = 89;   // board-wide working rows (rows from DisplayStart)
    int ActiveEnd = 89;
    TColor ColorActive = 16575452;
    TColor ColorNonActive = clWhite;
    bool ShowCurrent = true;
    TColor ColorCurrent = 12189695;
    bool ShowCurrentItem = true;
    TColor ColorCurrentItem = 14347479;
    TColor HourLineColor = 15720659;
    TColor GridLineColor = 15132390;
};

struct BalloonSettings
{
    bool Enable = false;
};

// The working rows of one column: row i is painted ColorActive when
// ActiveStart <= i < ActiveEnd, otherwise ColorNonActive.
struct PositionProp
{
    int ActiveStart = 0;
    int ActiveEnd = 0;
    TColor ColorActive = clWhite;
    TColor ColorNonActive = clWhite;
    bool Use = true;
};

enum TSelButton { sbLeft, sbRight, sbBoth };
