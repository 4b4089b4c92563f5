/*
 * Gives the settings groups their default fonts, sized in pixels so that text keeps its proportion
 * to row and header heights, which are pixels too.
 */
#include "board/PlannerSettings.h"

QFont pixelFont(const QString &family, int px, bool bold)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

CaptionSettings::CaptionSettings()
    : Font(pixelFont(QStringLiteral("Verdana"), 13))
{
}

HeaderSettings::HeaderSettings()
    : Font(pixelFont(QStringLiteral("Tahoma"), 11, true))
    , GroupFont(pixelFont(QStringLiteral("Tahoma"), 11, true))
{
}

SidebarSettings::SidebarSettings()
    : Font(pixelFont(QStringLiteral("Arial"), 11))
{
}
