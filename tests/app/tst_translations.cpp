/*
 * Checks that the translation files are complete and in step with the sources, that the interface
 * language is picked in the right order of precedence, and that installing it changes the texts
 * and day names shown. A method ending in _data fills a table, and Qt Test runs the method of the
 * same name once per row. The checks on .ts files go through readTs, which flattens a file into a
 * list of messages; the others call Translations, Language and the settings classes directly.
 * Installed translations are state of the whole process, so they must be taken out again between
 * rows.
 */
#include "app/Translations.h"
#include "core/AppSettings.h"
#include "core/Language.h"
#include "core/UserSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <set>
#include <tuple>

// The translation files, the catalogues the program installs, and the
// settings that choose the language.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void everyTextIsTranslated_data();
    void everyTextIsTranslated();
    void translationIsCurrent();
    void languageChoice_data();
    void languageChoice();
    void languageFromSettingsFiles_data();
    void languageFromSettingsFiles();
    void qtCatalogueSearch_data();
    void qtCatalogueSearch();
    void installedTexts_data();
    void installedTexts();
    void dayNamesFollowTheLanguage();

private:
    // One translated form of one text. A text with plural forms gives several of these, alike in
    // all but the translation.
    struct Message
    {
        // The type is the attribute of the translation element: empty for a finished text,
        // otherwise a state such as "unfinished".
        QString context, source, comment, translation, type;
    };
    // Writes to error only on failure, so the caller must pass in an empty string and test it
    // afterwards.
    static QList<Message> readTs(const QString &path, QString *error);
};

namespace {
const QString kSourceDir = QStringLiteral(ZURIVEDUR2_SOURCE_DIR);

// The %n markers of a text, as a sorted list: a translation must use each
// the source uses.
QStringList placeholders(const QString &text)
{
    // Matches a percent sign and one digit. The literal %n of a plural text is not matched, so a
    // plural form may leave the number out.
    static const QRegularExpression re(QStringLiteral("%\\d"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorting lets a translation change the word order: "%2 of %1" equals "%1: %2". Repeats stay
    // in the list, so using %1 twice where the source has it once is a difference.
    found.sort();
    return found;
}

// Whether the text has a keyboard mnemonic ("&Refresh"; "&&" is a plain "&").
bool hasMnemonic(const QString &text)
{
    // The pairs go first, from a copy, so that a lone "&" is all that can remain: "R&&D" becomes
    // "RD" and has no mnemonic, while "Save && &close" keeps the one before "close".
    return QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}
}

// Reads the file in one forward pass and relies on the element order of the .ts format: a
// context's name comes before its messages, and a message's source and comment before its
// translation. The translation element is what completes a message and adds it to the list.
QList<TestTranslations::Message> TestTranslations::readTs(const QString &path, QString *error)
{
    QList<Message> messages;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return messages;
    }
    QXmlStreamReader xml(&f);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // Holds for the messages that follow, until the next context brings its own name.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from an empty record, or a message without a comment would inherit the
            // comment of the one before.
            m = Message();
            m.context = context;
        } else if (name == QLatin1String("source")) {
            m.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            m.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute must be taken while the reader still stands on the start tag; the loop
            // below moves past it.
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            // A text with a count has one form per plural: each is a translation.
            QStringList forms;
            QString text;
            // Walks to the end tag by hand because readElementText, as called above, reports an
            // error when it meets a child element, and plural texts have numerusform children.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
                    break;
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    forms << xml.readElementText();
                else if (xml.isCharacters())
                    text += xml.text();
            }
            // An empty translation element still gives one message with an empty text, so the
            // caller sees a missing translation instead of no message at all.
            if (forms.isEmpty())
                forms << text;
            for (const QString &form : std::as_const(forms)) {
                m.translation = form;
                messages << m;
            }
        }
    }
    // Malformed XML also ends the loop above. The messages read up to that point are returned with
    // the error set, so a caller that ignores the error would work on a partial list.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Qt Test calls this after each row, also when a check failed and left the test early. It
// therefore runs after tests that installed nothing or have already removed their translations,
// and Translations::remove must accept that.
void TestTranslations::cleanup()
{
    Translations::remove();
}

void TestTranslations::everyTextIsTranslated_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("least"); // at least this many texts: the file was read
    QTest::newRow("the program in English") << "translations/zurivedur2_en.ts" << 40;
    QTest::newRow("Qt's texts Debian lacks, in Swedish") << "translations/qt_extra_sv.ts" << 18;
}

// A failed check returns from the method, so a run names the first bad text of a file, not all of
// them.
void TestTranslations::everyTextIsTranslated()
{
    QFETCH(QString, file);
    QFETCH(int, least);
    QString error;
    const QList<Message> messages = readTs(QDir(kSourceDir).filePath(file), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(messages.size() >= least, qPrintable(QString::number(messages.size())));
    for (const Message &m : messages) {
        const QString what = m.context + QStringLiteral(": ") + m.source;
        // Unfinished texts, and texts no longer in the sources, are left to lupdate's next run.
        QVERIFY2(m.type.isEmpty(), qPrintable(m.type + QStringLiteral(" ") + what));
        // A translation of nothing but spaces counts as missing.
        QVERIFY2(!m.translation.trimmed().isEmpty(), qPrintable(what));
        QCOMPARE(placeholders(m.translation), placeholders(m.source));
        // Works both ways: a mnemonic may neither be lost nor added in translation.
        QVERIFY2(hasMnemonic(m.translation) == hasMnemonic(m.source), qPrintable(what + QStringLiteral(" -> ") + m.translation));
        // A source with one line break needs a translation with exactly one.
        QCOMPARE(m.translation.count(QLatin1Char('\n')), m.source.count(QLatin1Char('\n')));
    }
}

void TestTranslations::translationIsCurrent()
{
#ifdef Q_OS_WIN
    QSKIP("lupdate and the script are host tools: the Linux build checks this");
#else
    // lupdate refreshes a copy of the translation from the sources, as the
    // script does for the real one: no text may come or go.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString committed = QDir(kSourceDir).filePath(QStringLiteral("translations/zurivedur2_en.ts"));
    const QString copy = dir.filePath(QStringLiteral("zurivedur2_en.ts"));
    QVERIFY(QFile::copy(committed, copy));
    QProcess p;
    // Merges error output into standard output, so that the readAll below shows the script's error
    // messages too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QDir(kSourceDir).filePath(QStringLiteral("scripts/update-translations.sh")), copy});
    // The limit is in milliseconds, two minutes. The wait also returns false if bash could not be
    // started.
    QVERIFY2(p.waitForFinished(120000), "lupdate did not end");
    // The exit status is tested first because the exit code means nothing after a crash.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());

    QString error;
    const QList<Message> before = readTs(committed, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<Message> after = readTs(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    using Key = std::tuple<QString, QString, QString>;
    // The comment is part of the key because the same source text may occur twice in a context
    // with different comments. The plural forms of one text fall together into one key.
    std::set<Key> was, is;
    for (const Message &m : before)
        was.insert({m.context, m.source, m.comment});
    for (const Message &m : after)
        is.insert({m.context, m.source, m.comment});
    // Differences are collected instead of checked one by one, so a single run lists all the texts
    // to add or drop.
    QStringList changes;
    for (const Key &k : is)
        if (!was.count(k))
            changes << QStringLiteral("new in the sources: %1: %2").arg(std::get<0>(k), std::get<1>(k));
    for (const Key &k : was)
        if (!is.count(k))
            changes << QStringLiteral("no longer in the sources: %1: %2").arg(std::get<0>(k), std::get<1>(k));
    QVERIFY2(changes.isEmpty(), qPrintable(QStringLiteral("run scripts/update-translations.sh and translate:\n")
                                           + changes.join(QLatin1Char('\n'))));
    // Equal keys do not show a change of state: a text may be in both files and still carry a type
    // after the run, which means it is not finished.
    for (const Message &m : after)
        QVERIFY2(m.type.isEmpty(), qPrintable(m.type + QStringLiteral(" ") + m.source));
#endif
}

// The user's value wins over the installation's, and Swedish is used when neither is set. "EN_gb"
// gives "en": case is ignored and the region dropped. Blanks count as not set. "de" comes through
// unchanged, because the fallback for a language without translation is made later, when it is
// installed.
void TestTranslations::languageChoice_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("installation");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none: Swedish") << "" << "" << "sv";
    QTest::newRow("installation") << "" << "en" << "en";
    QTest::newRow("user before installation") << "sv" << "en" << "sv";
    QTest::newRow("user alone") << "en" << "" << "en";
    QTest::newRow("case and region") << "EN_gb" << "" << "en";
    QTest::newRow("blank user value") << "  " << "en" << "en";
    QTest::newRow("another language") << "" << "de" << "de";
}

void TestTranslations::languageChoice()
{
    QFETCH(QString, user);
    QFETCH(QString, installation);
    QFETCH(QString, chosen);
    QCOMPARE(Language::choose(user, installation), chosen);
}

// An empty byte array means that the file is not written at all, so those rows test a missing file
// and not an empty one.
void TestTranslations::languageFromSettingsFiles_data()
{
    QTest::addColumn<QByteArray>("installationIni");
    QTest::addColumn<QByteArray>("userIni");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("no files") << QByteArray() << QByteArray() << "sv";
    QTest::newRow("installation English") << QByteArray("[Program]\nLanguage=en\n") << QByteArray() << "en";
    QTest::newRow("installation Swedish") << QByteArray("[Program]\nLanguage=sv\n") << QByteArray() << "sv";
    QTest::newRow("user English") << QByteArray("[Window]\nCaption=X\n") << QByteArray("[Program]\nLanguage=en\n") << "en";
    QTest::newRow("user Swedish, installation English")
        << QByteArray("[Program]\nLanguage=en\n") << QByteArray("[Board]\nZoom=100\n[Program]\nLanguage=sv\n") << "sv";
    // The entry counts only under [Program], so this row falls back to Swedish.
    QTest::newRow("entry in another section") << QByteArray("[Window]\nLanguage=en\n") << QByteArray() << "sv";
}

void TestTranslations::languageFromSettingsFiles()
{
    QFETCH(QByteArray, installationIni);
    QFETCH(QByteArray, userIni);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString config = dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Zurivedur2")));
    // A failed write returns -1, which never equals the size. The file is closed when the lambda
    // returns, so its contents are in place before the settings are read.
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    if (!installationIni.isEmpty())
        QVERIFY(write(QDir(program).filePath(AppSettings::fileName()), installationIni));
    if (!userIni.isEmpty())
        QVERIFY(write(config + QStringLiteral("/Zurivedur2/Zurivedur2.ini"), userIni));
    // The user's own settings are read from this test's folder, not the real user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    // The path must be set before this call, since setPath does not affect QSettings objects that
    // already exist.
    QCOMPARE(Language::choose(UserSettings::language(), AppSettings::load(program).language), chosen);
}

// The earlier folder wins when both have a match, and within a folder qtbase_sv is taken before
// qt_sv. A qtbase file of another language must not hide a qt_sv beside it.
void TestTranslations::qtCatalogueSearch_data()
{
    QTest::addColumn<QStringList>("first");  // files in the first folder (Qt's own)
    QTest::addColumn<QStringList>("second"); // files in the second (beside the program)
    QTest::addColumn<QString>("found");      // "first/…" or "second/…", "" for none
    QTest::newRow("none") << QStringList() << QStringList() << "";
    QTest::newRow("Qt's own folder") << QStringList{"qtbase_sv.qm"} << QStringList{"qtbase_sv.qm"} << "first/qtbase_sv.qm";
    QTest::newRow("beside the program") << QStringList() << QStringList{"qt_sv.qm"} << "second/qt_sv.qm";
    QTest::newRow("qtbase before qt") << QStringList{"qt_sv.qm", "qtbase_sv.qm"} << QStringList() << "first/qtbase_sv.qm";
    QTest::newRow("Debian's older catalogue") << QStringList{"qt_sv.qm", "qtbase_en.qm"} << QStringList() << "first/qt_sv.qm";
    QTest::newRow("another language only") << QStringList{"qtbase_de.qm"} << QStringList{"qt_en.qm"} << "";
}

void TestTranslations::qtCatalogueSearch()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[folder, files] : {std::pair{QStringLiteral("first"), first}, std::pair{QStringLiteral("second"), second}}) {
        // The folder is made even when the row lists no files, so the search also meets empty
        // folders.
        QVERIFY(QDir(dir.path()).mkpath(folder));
        for (const QString &name : files) {
            // Empty files are enough, since the test compares the path found and loads nothing.
            QFile f(dir.filePath(folder + QLatin1Char('/') + name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    const QStringList folders = {dir.filePath(QStringLiteral("first")), dir.filePath(QStringLiteral("second"))};
    QCOMPARE(Translations::qtCatalogue(QStringLiteral("sv"), folders),
             found.isEmpty() ? QString() : dir.filePath(found));
    // Qt's own folder first, then the program's.
    const QStringList standard = Translations::qtFolders(dir.path());
    // Guards the at(1) below, which must not be called on a shorter list.
    QCOMPARE(standard.size(), 2);
    // Compared as QDir, so that two spellings of the same folder are equal.
    QCOMPARE(QDir(standard.at(1)), QDir(dir.filePath(QStringLiteral("translations"))));
}

// The program's source texts are Swedish and Qt's are English. A Swedish program text and an
// English Qt text are therefore expected to come back unchanged, while the other combinations need
// a catalogue.
void TestTranslations::installedTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown"); // the language then current
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::newRow("English: the program's text") << "en" << "en" << "TfrmPlanner" << "Visa även avslutade" << "Also show finished";
    QTest::newRow("English: a message") << "en" << "en" << "ConnectionProfile" << "Inga inoggningsparameter är angivna"
                                        << "No login parameters are given";
    QTest::newRow("English: Qt's button") << "en" << "en" << "QPlatformTheme" << "Cancel" << "Cancel";
    QTest::newRow("Swedish: the program's text") << "sv" << "sv" << "TfrmPlanner" << "Visa även avslutade"
                                                 << "Visa även avslutade";
    QTest::newRow("Swedish: Qt's button") << "sv" << "sv" << "QPlatformTheme" << "Cancel" << "Avbryt";
    QTest::newRow("Swedish: the print preview's tool") << "sv" << "sv" << "QPrintPreviewDialog" << "Fit width"
                                                       << "Anpassa till bredden";
    QTest::newRow("Swedish: Qt's file dialog (Qt's catalogue)") << "sv" << "sv" << "QFileDialog" << "File &name:"
                                                                << "Fil&namn:";
    // Asks for "de" but expects "sv" to be current, with Qt's texts in Swedish as well.
    QTest::newRow("untranslated language: Swedish") << "de" << "sv" << "QPlatformTheme" << "Cancel" << "Avbryt";
}

void TestTranslations::installedTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, text);
    // The program's folder holds Qt's catalogues as the Windows installation
    // has them: there the Qt the program runs on has none of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString besides = dir.filePath(QStringLiteral("translations"));
    QVERIFY(QDir().mkpath(besides));
    const QString host = QStringLiteral(ZURIVEDUR2_HOST_QT_TRANSLATIONS);
    for (const QString &name : QDir(host).entryList({QStringLiteral("qt_sv.qm"), QStringLiteral("qtbase_*.qm")}))
        QVERIFY(QFile::copy(QDir(host).filePath(name), QDir(besides).filePath(name)));
    // Checked before anything is installed, so that a host without the catalogue gets this hint
    // and not a puzzling mismatch of texts further down.
    QVERIFY2(!Translations::qtCatalogue(QStringLiteral("sv"), {besides}).isEmpty(),
             "Qt's Swedish catalogue is missing: apt-get install qt6-translations-l10n");

    const QString line = Translations::install(language, dir.path());
    QCOMPARE(Language::current(), shown);
    // The conversion to UTF-8 matters for sources such as "Visa även avslutade"; translate reads
    // its arguments as UTF-8.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), text);
    // For "en" the line starts "Language en, translations: "; for "de" it starts "Language "de"
    // has no translation: Swedish is used; ".
    QVERIFY2(line.startsWith(QStringLiteral("Language %1, translations: ").arg(shown))
                 || line.startsWith(QStringLiteral("Language \"%1\" has no translation: Swedish is used; ").arg(language)),
             qPrintable(line));

    // Removed here and not left to cleanup, because the state afterwards is part of the test:
    // Swedish is current again and a lookup gives back the source text.
    Translations::remove();
    QCOMPARE(Language::current(), QStringLiteral("sv"));
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), source);
}

void TestTranslations::dayNamesFollowTheLanguage()
{
    // A Monday, so dayOfWeek gives 1. Nothing is installed yet, and the first check shows that
    // Swedish is the default.
    const QDate monday(2026, 12, 14);
    QCOMPARE(Language::locale().dayName(monday.dayOfWeek(), QLocale::ShortFormat), QStringLiteral("mån"));
    // The folder is of no importance here, as the day names come from the locale and not from a
    // catalogue.
    Translations::install(QStringLiteral("en"), QDir::tempPath());
    QCOMPARE(Language::locale().dayName(monday.dayOfWeek(), QLocale::ShortFormat), QStringLiteral("Mon"));
    QCOMPARE(Language::locale().toString(monday, QStringLiteral("dddd yyyy-MM-dd")), QStringLiteral("Monday 2026-12-14"));
    Translations::remove();
    QCOMPARE(Language::locale().toString(monday, QStringLiteral("dddd yyyy-MM-dd")), QString::fromUtf8("måndag 2026-12-14"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
