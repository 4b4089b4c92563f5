#pragma once

#include "board/BoardColors.h"

#include <QColor>

// Contrast by relative luminance (WCAG 2.1): 1 for equal colours, 21 for
// black on white. Text wants at least 4.5, other marks at least 3.
double relativeLuminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);

// The lowest contrast of text against a background that shades from one
// colour to another (sRGB interpolation, as the board paints it).
double minContrastOnShade(const QColor &text, const QColor &from, const QColor &to);

// Caption text on a caption that shades from `from` to `to`: the given text
// colour when it reads everywhere; otherwise black or white, with the `to`
// end made lighter (black) or darker (white) as little as it takes, so the
// text reaches 4.5:1 over the whole caption.
struct CaptionColors
{
    TColor text = clBlack;
    TColor to = clGrayText;
};
CaptionColors readableCaption(TColor from, TColor to, TColor text);
