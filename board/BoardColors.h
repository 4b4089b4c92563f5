#pragma once

#include "core/funclib.h"

#include <QColor>

// The board is a light surface inside the dark window: its named colours are
// the classic light-scheme values, whatever the application palette says, so
// item text stays readable.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clGrayText = 0x808080;
constexpr TColor clHighlightText = 0xFFFFFF;
constexpr TColor clBtnText = 0x000000;

// A colour number (red in the low byte) as a QColor.
inline QColor toQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor toTColor(const QColor &c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}
