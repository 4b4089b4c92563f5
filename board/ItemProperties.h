#pragma once

#include "board/BoardColors.h"

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

enum TCaptionType { ctNone, ctText, ctTime, ctTimeText };
enum TCompletionDisplay { cdNone, cdHorizontal, cdVertical };
enum TItemShape { psRect, psRounded };

// Everything that makes up an item's place and look. A board's DefaultItem is
// one of these; every new item starts as a copy of it.
struct ItemProperties
{
    ItemProperties();

    QString DBKey;
    int ItemPos = 0;              // column
    int ItemBegin = 0;            // first row
    int ItemEnd = 1;              // row after the last
    QDateTime ItemRealStartTime;  // wall-clock values
    QDateTime ItemRealEndTime;
    bool InHeader = false;        // drawn in the header band above its column

    int Completion = 50;          // 0..100
    TCompletionDisplay CompletionDisplay = cdHorizontal;

    TCaptionType CaptionType = ctTime;
    QString CaptionText;          // may hold markup
    int CaptionKeepLength = 0;    // leading characters of the shown caption that are never elided
    QFont CaptionFont;
    TColor CaptionFontColor = clHighlightText;
    TColor CaptionBkg = clGrayText;   // shades from left to right into CaptionBkgTo
    TColor CaptionBkgTo = clGrayText;

    QFont Font;
    TColor FontColor = clBtnText;
    TColor Color = 12694708;      // body shades from top to bottom into ColorTo
    TColor ColorTo = clWhite;
    TColor BorderColor = clMedGray;
    QStringList Text;             // the body, one markup text per line
    QString AccessibleNote;       // said to a screen reader after where and when

    TColor SelectColor = 14670297;
    TColor SelectColorTo = 14670297;
    TColor SelectFontColor = clHighlightText;
    TColor TrackColor = 15987699;
    TColor TrackSelectColor = 11369558;

    TItemShape Shape = psRounded;
    bool ShowDeleteButton = false;
    bool AllowOverlap = false;
    bool FixedPos = false;        // true: never moved
    bool FixedSize = true;        // true: never resized
    bool ReadOnly = true;         // true: not edited in place
    bool Shadow = false;
};
