/*
 * Chooses, loads and unloads the translators for one language at a time. install() clears the
 * previous set, falls back to the source language when the program's texts lack a catalogue, then
 * passes up to three files to load(), which keeps each translator in g_installed until remove().
 */
#include "app/Translations.h"

#include "core/funclib.h"
#include "core/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {
// Owns the translators. Qt holds only plain pointers to them, so each must be taken out of the
// application before it is freed.
std::vector<std::unique_ptr<QTranslator>> g_installed;

QString programCatalogue(const QString &language)
{
    return QStringLiteral(":/i18n/zurivedur2_%1.qm").arg(language);
}

// Qt 6 texts that an older catalogue of Qt lacks (the standard buttons, texts
// of the file and print dialogs and of the print preview), translated by the
// program itself.
QString supplementCatalogue(const QString &language)
{
    return QStringLiteral(":/i18n/qt_extra_%1.qm").arg(language);
}

// Installs the catalogue file when there is one; what it was, for the log.
QString load(const QString &file)
{
    // The existence test comes first because QTranslator::load() also tries shortened names when
    // the exact file is missing. On failure the translator is freed here and the empty result
    // means nothing was installed.
    auto translator = std::make_unique<QTranslator>();
    if (!QFileInfo::exists(file) || !translator->load(file))
        return QString();
    QCoreApplication::installTranslator(translator.get());
    g_installed.push_back(std::move(translator));
    return file.startsWith(QLatin1Char(':')) ? file : QDir::toNativeSeparators(file);
}
}

bool Translations::available(const QString &language)
{
    return language == Language::source() || QFileInfo::exists(programCatalogue(language));
}

QStringList Translations::qtFolders(const QString &programFolder)
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(programFolder).filePath(QStringLiteral("translations"))};
}

QString Translations::qtCatalogue(const QString &language, const QStringList &folders)
{
    // The folder outranks the name: qt_sv.qm in the first folder wins over qtbase_sv.qm in the
    // second.
    for (const QString &folder : folders) {
        // QDir takes an empty path as the current directory, which must not be searched.
        if (folder.isEmpty())
            continue;
        for (const QString &name : {QStringLiteral("qtbase_%1.qm"), QStringLiteral("qt_%1.qm")}) {
            const QString file = QDir(folder).filePath(name.arg(language));
            if (QFileInfo::exists(file))
                return file;
        }
    }
    return QString();
}

QString Translations::install(const QString &language, const QString &programFolder)
{
    // Makes repeated calls replace the set instead of stacking a second one on it.
    remove();
    QString line;
    QString shown = language;
    if (!available(language)) {
        line = QStringLiteral("Language \"%1\" has no translation: Swedish is used; ").arg(elided(language));
        shown = Language::source();
    }
    QStringList loaded;
    // The order is the priority, lowest first: the supplement only fills gaps in Qt's catalogue.
    // An empty path, as for the source language's own texts, is skipped below.
    for (const QString &file : {supplementCatalogue(shown), qtCatalogue(shown, qtFolders(programFolder)),
                                shown == Language::source() ? QString() : programCatalogue(shown)}) {
        const QString done = file.isEmpty() ? QString() : load(file);
        if (!done.isEmpty())
            loaded << done;
    }
    Language::setCurrent(shown);
    line += QStringLiteral("Language %1, translations: %2")
                .arg(shown, loaded.isEmpty() ? QStringLiteral("(none)") : loaded.join(QStringLiteral(", ")));
    // English is exempt, since Qt's built-in texts are already English.
    if (shown != QLatin1String("en") && qtCatalogue(shown, qtFolders(programFolder)).isEmpty())
        line += QStringLiteral("; Qt's own catalogue for it was not found (Qt's dialogs stay English)");
    return line;
}

void Translations::remove()
{
    for (const auto &translator : g_installed)
        QCoreApplication::removeTranslator(translator.get());
    g_installed.clear();
    Language::setCurrent(Language::source());
}
