#pragma once

#include <QLocale>
#include <QString>

// The language the program's texts are shown in. Swedish is the program's
// own: its texts are written in it, and another language is a translation
// installed at start, before any window is built.
namespace Language {
// The program's own language, "sv".
QString source();
// The language named by the settings: the user's own choice before the
// installation's. Codes are read without case and region ("EN", "en_GB" are
// "en"); none, or an empty one, is Swedish.
QString choose(const QString &userChoice, const QString &installationChoice);

// The language shown now (Swedish until a translation is installed).
QString current();
void setCurrent(const QString &language);
// The locale of the language shown: day names on the boards follow it,
// whatever the workstation's own language.
QLocale locale();
}
