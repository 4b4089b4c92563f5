#pragma once

#include <QString>
#include <QStringList>

// The translators of the program's language, installed before any window is
// built. Swedish, the program's own language, needs none for its own texts;
// Qt's dialogs and buttons need Qt's catalogue in every language but English.
namespace Translations {
// Installs, for language: the program's own supplement to Qt's catalogue,
// Qt's catalogue, and the translation of the program's texts; the last one
// installed is asked first. A language the program's texts are not
// translated into is shown as Swedish. Makes the language shown current
// (Language::current) and returns a line for the log saying what was loaded.
QString install(const QString &language, const QString &programFolder);
// Removes what install() installed: Swedish is current again.
void remove();

// Whether the program's texts can be shown in language.
bool available(const QString &language);
// The folders Qt's catalogues are looked for in, in order: Qt's own, then
// "translations" beside the program (where the Windows installation keeps
// them, its Qt having none).
QStringList qtFolders(const QString &programFolder);
// qtbase_<language>.qm, else qt_<language>.qm (Debian 12 has only this one
// for Swedish, its older catalogue of all of Qt), from the first folder
// holding either; "" when none does.
QString qtCatalogue(const QString &language, const QStringList &folders);
}
