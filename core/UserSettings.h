#pragma once

#include <QString>

// What a user chooses for themself (the board's zoom, the language) lives in the user's own
// settings scope, never in the installation's Zurivedur2.ini.
class UserSettings
{
public:
    // Column width as a percentage of the minimum; 0 is "fit". fallback when
    // the user never chose one, or the stored value is not a number.
    static int zoom(int fallback);
    static void setZoom(int percent);
    // The language the user chose for themself ("en"), or "" when none:
    // it goes before the installation's.
    static QString language();
};
