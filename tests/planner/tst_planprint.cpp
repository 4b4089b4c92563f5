/*
 * Checks the printed form of the production plan: how a week is cut into pages, what ends up in
 * the exported PDF, and how the export and preview dialogs behave. Tests that need a window fill a
 * fixture with a fixed week and a fixed clock, export through a file chooser they supply, and read
 * the result back with poppler's command line tools. The page planning itself is checked as plain
 * arithmetic, without a window. Tests share one fixture, stopped after each of them, so the window
 * has to be started before anything is exported or painted. Dialogs that block are answered by
 * timers set up beforehand.
 */
#include "tests/planner/PlanWindowFixture.h"

#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "planner/FindBar.h"
#include "planner/PlanPrinter.h"
#include "tests/board/RecordingDevice.h"

#include <QDir>
#include <QFontMetrics>
#include <QFileDialog>
#include <QMessageBox>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

// The weeks shown on paper: pages planned by width, the PDF read back with
// poppler's tools, what stays off paper, export errors and the preview.
class TestPlanPrint : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed
    // half-way. planWeek starts no window, so stop() is reached without a start as well.
    void cleanup() { f.stop(); }

    void planWeek_data();
    void planWeek();
    void pdfOfWeek();
    void twentyResourcesSplitOverPages();
    void overlappingAndShortJobs();
    void lastHourLabelNotCrossed();
    void paperLeavesOutScreenState();
    void exportErrorsLeaveNoFile_data();
    void exportErrorsLeaveNoFile();
    void exportSuggestsName();
    void exportAsksBeforeReplacingTheFileItWrites();
    void printPreviewShowsThePages();
    void previewPrintsFromTheKeyboard_data();
    void previewPrintsFromTheKeyboard();

private:
    // The extra statements run after the week's own ones, so their ids must not clash with orders
    // 10231-10233 or jobs 51-53. The result has to be checked: on false there is no started window
    // to work with.
    bool startWeek(const QStringList &extra = {});
    bool startWeekWithOverlaps();
    QString exportPdf();
    // Gives back what the program wrote to its standard output, or a text in angle brackets when
    // it could not be run. Callers search the result for expected words, so such a text fails
    // their check and shows up in the failure message.
    QString run(const QString &program, const QStringList &args);

    PlanWindowFixture f;
    // Numbers the output files of run() under Windows. With a name used twice, the end marker of
    // the earlier run would still be there, and the wait would finish before the new program had
    // written anything.
    int m_runs = 0;
};

// The week of Monday 2026-12-14 with short designations that fit their captions.
bool TestPlanPrint::startWeek(const QStringList &extra)
{
    // The rows of an order give the link figures looked for later: 10231 has two rows, one of them
    // with a date in avrapporteradDatum, which prints as (1/2), while 10232 has one row without a
    // date, which prints as (0/1). The clock stands on the Wednesday of the week, at 10:00.
    const QStringList rows = QStringList{
        "INSERT INTO Orderhuvud (Id, KundId, Godsmärke) VALUES (10231, 1, NULL), (10232, 1, NULL), (10233, 1, NULL)",
        "INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES"
        " (10231, 1, 'X', NULL), (10231, 2, 'X', '2026-12-01'), (10232, 1, 'X', NULL), (10233, 1, 'X', NULL)",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
        " (51, '2026-12-15 08:00:00', '2026-12-15 11:00:00', 'Fräs', '#0080C0E0', 10231, 1),"
        " (52, '2026-12-16 12:00:00', '2026-12-16 15:00:00', 'Svarv', NULL, 10232, 2),"
        " (53, '2026-12-18 07:00:00', '2026-12-18 09:00:00', 'Kant', NULL, 10233, 1)"} + extra;
    return f.start(PlanWindowFixture::at(2026, 12, 16, 10, 0), rows);
}

QString TestPlanPrint::run(const QString &program, const QStringList &args)
{
#ifdef Q_OS_WIN
    // Under Wine poppler is the host's: a host program takes host paths, and
    // Wine connects neither its output nor its end to the caller, so the host
    // shell writes both to files.
    const QString out = f.dir.filePath(QStringLiteral("%1-%2.txt").arg(program).arg(++m_runs));
    const QString done = out + QStringLiteral(".done");
    // An empty host path means there is no Wine host to ask; the program is then started directly,
    // as on the other platforms.
    const QString hostOut = DataFixture::wineHostPath(out);
    if (!hostOut.isEmpty()) {
        // Quotes for a POSIX shell: the whole text goes between single quotes, and a quote inside
        // it closes the string, adds an escaped quote and opens the string again. Blanks and
        // dollar signs in paths thus reach the program unchanged.
        auto quoted = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\''); };
        QString command = quoted(program);
        for (const QString &a : args) {
            // Only absolute paths are translated. Options such as -f, page numbers and the lone -
            // for standard output go through as they are.
            const QString host = QDir::isAbsolutePath(a) ? DataFixture::wineHostPath(a) : QString();
            command += QLatin1Char(' ') + quoted(host.isEmpty() ? a : host);
        }
        // The marker is written by a second command, after the program has ended, so once it has
        // content the output file is complete. Both paths are filled in by one arg() call, which
        // keeps a percent sign in the first from being taken for a place marker.
        command += QStringLiteral(" > %1; echo $? > %2").arg(quoted(hostOut), quoted(hostOut + QStringLiteral(".done")));
        if (!QProcess::startDetached(QStringLiteral("Z:/bin/sh"), {QStringLiteral("-c"), command}))
            return QStringLiteral("<the host's shell did not start>");
        // Waits for content, not for the file to exist: the shell creates the marker empty when it
        // opens the redirection and only then writes the exit status to it.
        if (!QTest::qWaitFor([&] { return QFileInfo(done).size() > 0; }, 60000))
            return QStringLiteral("<%1 did not end>").arg(program);
        QFile result(out);
        return result.open(QIODevice::ReadOnly) ? QString::fromUtf8(result.readAll()) : QString();
    }
#endif
    QProcess p;
    p.start(program, args);
    // Without this check a tool that is not installed would give an empty text, and the failing
    // test would not say why.
    if (!p.waitForStarted(10000))
        return QStringLiteral("<%1 did not start: install poppler-utils>").arg(program);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Exports through the window's own ExportPdf() with the file dialog replaced by a fixed answer.
// Gives back the path of the PDF, or an empty string when the export failed, which callers check
// before they run a tool on it.
QString TestPlanPrint::exportPdf()
{
    const QString file = f.dir.filePath(QStringLiteral("plan%1.pdf").arg(f.n));
    // The path is captured by value because the chooser stays set in the window after this method
    // has returned.
    f.w->PdfFileChooser = [file](const QString &) { return file; };
    if (!f.w->ExportPdf())
        return QString();
    return file;
}

void TestPlanPrint::planWeek_data()
{
    // A slice is one page, written as its first day, number of days, first resource and number of
    // resources, all counted from 0 where they are positions. "3:2:0:5" is thus Thursday and
    // Friday with the first five resources.
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("resources");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("lanes");  // column:width ... of columns with overlapping jobs
    QTest::addColumn<QString>("slices"); // firstDay:dayCount:firstResource:resourceCount ...

    // A4 landscape with 5 mm margins is 1084 px of 1/96 in; columns at least 64 px.
    QTest::newRow("two resources: the week on one page") << 5 << 2 << 1084 << "" << "0:5:0:2";
    // Three days are 15 columns of 64 px, 960 px in all, and fit in 1084; a fourth day would make
    // it 1280. The last page takes the days that are left.
    QTest::newRow("five resources: Monday-Wednesday, Thursday-Friday") << 5 << 5 << 1084 << "" << "0:3:0:5 3:2:0:5";
    QTest::newRow("eight resources: two days a page") << 5 << 8 << 1084 << "" << "0:2:0:8 2:2:0:8 4:1:0:8";
    QString twenty;
    // One day with twenty columns needs 1280 px, so the day itself is divided. The expected halves
    // are even, 10 and 10, although more than ten columns of 64 px would fit on the first page.
    for (int d = 0; d < 5; ++d)
        twenty += QStringLiteral("%1:1:0:10 %1:1:10:10 ").arg(d);
    QTest::newRow("twenty resources: each day over two pages") << 5 << 20 << 1084 << "" << twenty.trimmed();
    // Shows that the 40 px handed to planWeek besides the columns count too: four days are 24
    // columns or 1536 px, which alone would fit in 1549, but not with 40 more.
    QTest::newRow("A3: six resources, three days a page") << 5 << 6 << 1549 << "" << "0:3:0:6 3:2:0:6";
    QTest::newRow("A4: six resources, two days a page") << 5 << 6 << 1084 << "" << "0:2:0:6 2:2:0:6 4:1:0:6";
    // Even one column of 64 px with the 40 px beside it is wider than 90. A page still takes one
    // column, so the planning goes forward and ends.
    QTest::newRow("page narrower than one column: one a page") << 1 << 2 << 90 << "" << "0:1:0:1 0:1:1:1";
    // Columns are numbered day by day: with two resources, column 4 is the first resource on
    // Wednesday. Nine columns of 64 px and one of 240 make 816 px, so the week still fits.
    QTest::newRow("two resources, lanes on Wednesday: still one page") << 5 << 2 << 1084 << "4:240" << "0:5:0:2";
    // Column 12 is day 2, resource 2. Monday to Wednesday would need 14 times 64 plus 240, 1136
    // px, so Wednesday moves to the next page, where it shares 816 px with Thursday.
    QTest::newRow("five resources, lanes on Wednesday: two days a page") << 5 << 5 << 1084 << "12:240"
                                                                         << "0:2:0:5 2:2:0:5 4:1:0:5";
    // Wednesday and Thursday together would need 8 times 64 plus 600, 1112 px, so they part.
    // Thursday and Friday need 9 times 64 plus 300, 876 px, and stay together.
    QTest::newRow("lanes on Wednesday and Thursday: Wednesday alone") << 5 << 5 << 1084 << "12:300 17:300"
                                                                       << "0:2:0:5 2:1:0:5 3:2:0:5";
    // Only the day with the wide column is divided by resource; the days before and after it keep
    // both resources on one page.
    QTest::newRow("lanes wider than a page: that day by resource") << 5 << 2 << 1084 << "4:1200"
                                                                  << "0:2:0:2 2:1:0:1 2:1:1:1 3:2:0:2";
}

void TestPlanPrint::planWeek()
{
    QFETCH(int, days);
    QFETCH(int, resources);
    QFETCH(int, width);
    QFETCH(QString, lanes);
    QFETCH(QString, slices);
    // Zero stands for a column without lanes, which needs no more than the least width. The data
    // rows name only the others, so the list starts out filled with zeros, one for each day and
    // resource.
    QVector<int> laneWidths(days * resources, 0);
    for (const QString &entry : lanes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        laneWidths[entry.section(QLatin1Char(':'), 0, 0).toInt()] = entry.section(QLatin1Char(':'), 1).toInt();
    QStringList got;
    // The slices are joined into one text, so a failure shows the whole division of the week next
    // to the expected one.
    for (const PlanPrinter::Slice &s : PlanPrinter::planWeek(0, days, resources, width, 40, 2, 64, laneWidths))
        got << QStringLiteral("%1:%2:%3:%4").arg(s.firstDay).arg(s.dayCount).arg(s.firstResource).arg(s.resourceCount);
    QCOMPARE(got.join(QLatin1Char(' ')), slices);
}

void TestPlanPrint::pdfOfWeek()
{
    QVERIFY(startWeek());
    const QString file = exportPdf();
    QVERIFY(!file.isEmpty());
    QVERIFY(f.sink->messages.isEmpty());

    const QString info = run(QStringLiteral("pdfinfo"), {file});
    // The blanks are those pdfinfo puts in to line up its values; the text has to match them
    // exactly.
    QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                                             .match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble()); // landscape
    // A4 is 297 mm long: 297 / 25.4 * 72 is 841.9 pt, rounded to 842.
    QCOMPARE(qRound(size.captured(1).toDouble()), 842);                  // A4

    // Text stays text: every order number of the week's items can be found.
    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QStringList orders;
    // A caption starts with the order number, set off from the rest by two blanks, so the part
    // before the first pair of blanks is the number.
    for (const PlannerItem *item : f.w->PL1->items())
        orders << item->CaptionText.section(QStringLiteral("  "), 0, 0);
    orders.removeDuplicates();
    QVERIFY(orders.contains(QStringLiteral("10231")));
    QCOMPARE(orders.size(), 4); // 100 and the three above
    for (const QString &order : orders)
        QVERIFY2(text.contains(order), qPrintable(order + QStringLiteral(" missing in:\n") + text));
    for (const char *name : {"Fräs", "Svarv", "Kant"})
        QVERIFY2(text.contains(QString::fromUtf8(name)), name);
    for (const char *link : {"(1/2)", "(0/1)"})
        QVERIFY2(text.contains(QLatin1String(link)), link);
    QVERIFY(text.contains(QStringLiteral("Vecka 51")));
    QVERIFY(text.contains(QStringLiteral("2026-12-14 – 2026-12-18")));
    QVERIFY(text.contains(QStringLiteral("Sida 1 av 1")));
    QVERIFY(text.contains(f.w->windowTitle()));
    QVERIFY(text.contains(QStringLiteral("Laser")));
    // This is the fixture's clock, not the computer's, so the expected time can be written out.
    QVERIFY(text.contains(QStringLiteral("Utskriven 2026-12-16 10:00")));

    // One page as a picture.
    const QString png = f.dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds .png to the given name but no page number, which makes the
    // file name known beforehand.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("48"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), file, png});
    const QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    QVERIFY(page.width() > page.height());
}

void TestPlanPrint::twentyResourcesSplitOverPages()
{
    QStringList extra;
    QString resources;
    // Builds one row for each id from 4 to 20, such as (4, 'R04', 4, '1900-01-01'). The number in
    // the name has two digits.
    for (int id = 4; id <= 20; ++id)
        resources += QStringLiteral("%1(%2, 'R%3', %2, '1900-01-01')").arg(id > 4 ? ", " : "").arg(id).arg(id, 2, 10, QLatin1Char('0'));
    extra << QStringLiteral("INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES ") + resources;
    extra << QStringLiteral("INSERT INTO Orderhuvud (Id, KundId, Godsmärke) VALUES (10250, 1, NULL), (10260, 1, NULL)")
          << QStringLiteral("INSERT INTO OrderRad (orderid, radnr, Artikelnummer) VALUES (10250, 1, 'X'), (10260, 1, 'X')")
          << QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
                            " (61, '2026-12-14 09:00:00', '2026-12-14 12:00:00', 'Ett', 10250, 20),"
                            " (62, '2026-12-17 13:00:00', '2026-12-17 16:00:00', 'Två', 10260, 12)");
    QVERIFY(startWeek(extra));
    // Svets (3) starts next week: 19 resources this week.
    QCOMPARE(f.w->dbday1->NumberOfResources(), 19);
    const QString file = exportPdf();
    QVERIFY(!file.isEmpty());
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    QVERIFY2(info.contains(QStringLiteral("Pages:           10")), qPrintable(info));

    for (int page = 1; page <= 10; ++page) {
        const QString n = QString::number(page);
        // The same number for -f and -l takes out one page, so the checks below can also tell that
        // something is absent from it.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                                              QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Sida %1 av 10").arg(page)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Vecka 51")));
        // The time axis and both header rows on every page.
        for (int hour = 7; hour <= 19; ++hour)
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("(^|\\s)%1 ?00(\\s|$)").arg(hour),
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(QStringLiteral("hour %1 on page %2:\n%3").arg(hour).arg(page).arg(text)));
        // Pages go by day and then by half: pages 1 and 2 give day 0, Monday, and pages 7 and 8
        // give day 3, Thursday.
        const QDate day = QDate(2026, 12, 14).addDays((page - 1) / 2);
        QVERIFY(text.contains(day.toString(QStringLiteral("yyyy-MM-dd"))));
        // First half of the day's resources, then the second.
        const bool first = page % 2 == 1;
        QCOMPARE(text.contains(QStringLiteral("Laser")), first);
        QCOMPARE(text.contains(QStringLiteral("R20")), !first);
        // Comparing with the page number checks both that the order is on its page and that it is
        // on no other. Order 10250 lies on resource 20 on Monday, the second half of the first
        // day; 10260 lies on resource 12 on Thursday, the second half of the fourth.
        QCOMPARE(text.contains(QStringLiteral("10250")), page == 2);
        QCOMPARE(text.contains(QStringLiteral("10260")), page == 8);
    }
}

// Five resources, three jobs overlapping on Laser on Wednesday afternoon
// (orders 24101-24103) and a job of a quarter of an hour on Thursday (24104).
bool TestPlanPrint::startWeekWithOverlaps()
{
    // Jobs 71, 72 and 73 all run between 16:30 and 18:00, so they need three lanes. Orders 24101,
    // 24102 and 24103 have different numbers of rows with a date, 3 of 8, 1 of 2 and 0 of 1, so
    // that each lane can be recognised by its own link.
    return startWeek({
        "INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES"
        " (4, 'Svarv', 4, '1900-01-01'), (5, 'Fräs', 5, '1900-01-01'), (6, 'Lack', 6, '1900-01-01')",
        "INSERT INTO Orderhuvud (Id, KundId, Godsmärke) VALUES (24101, 1, NULL), (24102, 1, NULL), (24103, 1, NULL), (24104, 1, NULL)",
        "INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES"
        " (24101, 1, 'X', '2026-12-01'), (24101, 2, 'X', '2026-12-01'), (24101, 3, 'X', '2026-12-01'),"
        " (24101, 4, 'X', NULL), (24101, 5, 'X', NULL), (24101, 6, 'X', NULL), (24101, 7, 'X', NULL),"
        " (24101, 8, 'X', NULL), (24102, 1, 'X', '2026-12-02'), (24102, 2, 'X', NULL), (24103, 1, 'X', NULL),"
        " (24104, 1, 'X', NULL)",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
        " (71, '2026-12-16 16:00:00', '2026-12-16 18:00:00', 'Laserskärning', '#0064B5F6', 24101, 1),"
        " (72, '2026-12-16 16:15:00', '2026-12-16 18:15:00', 'Laserskärning rör', '#00FFB74D', 24102, 1),"
        " (73, '2026-12-16 16:30:00', '2026-12-16 18:30:00', 'Laserskärning tjockplåt', '#00E57373', 24103, 1),"
        " (74, '2026-12-17 14:00:00', '2026-12-17 14:15:00', 'Kort jobb', '#0081C784', 24104, 2)"});
}

// Overlapping jobs on paper: their column takes what their lanes need, so
// the week goes over more pages, and each lane prints its order number and
// its link whole. A job of a quarter of an hour prints its number in a
// smaller font. No text of a job shows beyond the job.
void TestPlanPrint::overlappingAndShortJobs()
{
    QVERIFY(startWeekWithOverlaps());
    QCOMPARE(f.w->dbday1->NumberOfResources(), 5);
    const QString file = exportPdf();
    QVERIFY(!file.isEmpty());
    // Five resources alone go Monday-Wednesday, Thursday-Friday; the lanes on
    // Wednesday do not fit beside two more days.
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    QVERIFY2(info.contains(QStringLiteral("Pages:           3")), qPrintable(info));
    QStringList pages;
    for (int page = 1; page <= 3; ++page) {
        const QString n = QString::number(page);
        pages << run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, file,
                                                   QStringLiteral("-")});
    }
    // The date must fill a line of its own, as the heading of a day does. A plain search would
    // also find the dates in the title's range and in the time of printing.
    auto dayOn = [&](int page, const char *date) {
        return pages.at(page).contains(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(date)),
                                                          QRegularExpression::MultilineOption));
    };
    QVERIFY(dayOn(0, "2026-12-15") && !dayOn(0, "2026-12-16"));
    QVERIFY(dayOn(1, "2026-12-16") && dayOn(1, "2026-12-17") && !dayOn(1, "2026-12-18"));
    for (const char *order : {"24101", "24102", "24103", "24104"}) {
        // The number must not run on into another digit, so a longer number that happens to start
        // the same way does not count.
        const QRegularExpression whole(QLatin1String(order) + QStringLiteral("(?!\\d)"));
        QVERIFY2(pages.at(1).contains(whole), qPrintable(QLatin1String(order) + QStringLiteral(" in:\n") + pages.at(1)));
    }
    for (const char *link : {"(3/8)", "(1/2)", "(0/1)"})
        QVERIFY2(pages.at(1).contains(QLatin1String(link)), link);

    // What shows of the texts on that page, by the jobs they belong to.
    PlanPrinter pp = f.w->planPrinter();
    // A4 landscape less 5 mm on each side in 1/96 in: 287 mm give 1084 px and 200 mm give 755.
    // With another width the pages could be divided differently from those in the PDF.
    const QRect pageRect(0, 0, 1084, 755);
    const QVector<PlanPrinter::Slice> slices = pp.planPages(pageRect.width());
    QCOMPARE(slices.size(), 3);
    const PlanPrinter::Slice slice = slices.at(1);
    QCOMPARE(slice.firstDay, 2);
    // Paints the second page onto a device that keeps the texts with their places and clipping.
    // The inner block ends the painter before the texts are read.
    RecordingDevice dev(pageRect.size(), 1.0);
    {
        QPainter p(&dev);
        pp.paintPage(p, pageRect, slice, 2, 3);
    }
    // Must be given the same rectangle and slice as paintPage() above, or the frames would not lie
    // where the texts were painted.
    const PlanPrinter::PageBoard layout = pp.pageLayout(pageRect, slice);
    QHash<QString, QRectF> frames; // by order number
    QVector<QRectF> allFrames;
    for (const PlannerItem *item : layout.items->live()) {
        if (item->InHeader)
            continue;
        // itemRect() counts from the board's corner, while the recorded texts count from the
        // page's; the shift brings both to the same origin.
        const QRectF frame = layout.itemRect(*item).translated(layout.rect.topLeft());
        allFrames << frame;
        frames.insert(item->CaptionText.section(QStringLiteral("  "), 0, 0), frame);
    }
    const PlannerItem *shortJob = layout.items->find(QStringLiteral("74"));
    QVERIFY(shortJob);
    // Fourteen o'clock to a quarter past is one step, so positions on the time axis count quarters
    // of an hour.
    QCOMPARE(shortJob->ItemEnd - shortJob->ItemBegin, 1);
    QVERIFY(layout.items->find(QStringLiteral("73"))->laneCount() == 3);
    int insideJobs = 0;
    for (const RecordingDevice::Text &t : dev.texts) {
        const QRectF shown = t.visible();
        if (shown.isEmpty())
            continue;
        for (const QRectF &frame : allFrames) {
            // A text belongs to the job that holds the middle of its visible part, so one that
            // runs slightly over the edge is still assigned to its job and then caught by the
            // check below, which allows half a pixel for rounding.
            if (frame.contains(shown.center())) {
                ++insideJobs;
                QVERIFY2(frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown),
                         qPrintable(t.text + QStringLiteral(" shows beyond its job")));
            }
        }
    }
    // Four order numbers and three links make seven. Without this the loop above would also pass
    // if no text had been found inside a job.
    QVERIFY(insideJobs >= 7); // the numbers and links checked below at least
    // Whole: nothing cut off at the sides or above the baseline (figures do
    // not reach below it).
    auto shownWhole = [&](const QString &text, const QRectF &frame, bool prefix) -> const RecordingDevice::Text * {
        for (const RecordingDevice::Text &t : dev.texts) {
            // An order number is followed by more caption text, so it is matched as a beginning
            // with no digit after it. Links are compared as a whole.
            const bool match = prefix ? t.text.startsWith(text) && (t.text.size() == text.size() || !t.text.at(text.size()).isDigit())
                                      : t.text == text;
            const QRectF shown = t.visible();
            if (match && frame.contains(shown.center()) && shown.left() <= t.rect.left() && shown.right() >= t.rect.right()
                && shown.top() <= t.rect.top() && shown.bottom() >= t.baseline + 1)
                return &t;
        }
        return nullptr;
    };
    const QStringList links{"(3/8)", "(1/2)", "(0/1)"};
    // Order and link go in pairs: 24101 with (3/8), 24102 with (1/2), 24103 with (0/1). Each must
    // be whole within its own job, not just somewhere on the page.
    for (int k = 0; k < 3; ++k) {
        const QString order = QString::number(24101 + k);
        QVERIFY2(shownWhole(order, frames.value(order), true), qPrintable(order));
        QVERIFY2(shownWhole(links.at(k), frames.value(order), false), qPrintable(links.at(k)));
    }
    // The short job: too low for the caption's own line, one line of at
    // least 6 pt (8 px of 1/96 in) inside the job.
    const QRectF shortFrame = frames.value(QStringLiteral("24104"));
    // Makes sure the case is the intended one: if the frame could hold a line of the normal
    // caption font, the smaller font would not be put to the test.
    QVERIFY(shortFrame.height() < QFontMetrics(shortJob->CaptionFont).height() + 2);
    const RecordingDevice::Text *number = shownWhole(QStringLiteral("24104"), shortFrame, true);
    QVERIFY(number);
    QVERIFY2(number->font.pixelSize() >= PlanPrinter::kMinCaptionPixelSize, qPrintable(QString::number(number->font.pixelSize())));
    QVERIFY(number->font.pixelSize() < shortJob->CaptionFont.pixelSize());
}

// The figures of the last hour on paper hang below the end of the time
// axis: no line runs through them, neither the axis's end nor the line
// around the board.
void TestPlanPrint::lastHourLabelNotCrossed()
{
    QVERIFY(startWeek());
    const QString file = exportPdf();
    QVERIFY(!file.isEmpty());
    // Word boxes in pt; the time column lies within the first 50 pt.
    const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // With -bbox pdftotext writes each word with its corners, measured in pt from the top left of
    // the page. The hour and its raised zeros come out as two words, 19 and 00, and are put
    // together again below.
    const QRegularExpression word(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                                 "yMax=\"([\\d.]+)\">(19|00)</word>"));
    QRectF hour, minutes;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        if (box.right() > 50)
            continue;
        if (m.captured(5) == QLatin1String("19"))
            hour = box;
        else if (!hour.isNull() && std::abs(box.top() - hour.top()) < 4 && box.left() >= hour.right() - 1)
            minutes = box;
    }
    QVERIFY2(!hour.isNull() && !minutes.isNull(), qPrintable(boxes.left(3000)));
    const QRectF label = hour | minutes;

    // At 288 dots per inch one pt is exactly 4 pixels, so the boxes in pt can be turned into
    // pixels by a plain factor.
    const int dpi = 288;
    const qreal k = dpi / 72.0;
    const QString png = f.dir.filePath(QStringLiteral("label"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), file, png});
    const QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // A line through the figures runs dark across all of them; the
    // figures' own strokes leave gaps.
    const int x0 = int(label.left() * k) - 4, x1 = int(label.right() * k) + 4;
    for (int y = int(label.top() * k) - 1; y <= int(label.bottom() * k) + 1; ++y) {
        int run = 0, longest = 0;
        for (int x = x0; x <= x1; ++x) {
            // Counts dark pixels in a row and starts again at a light one. Within this loop the
            // name run means the counter and hides the method used above.
            run = qGray(page.pixel(x, y)) < 170 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // The limit is three quarters of the strip: for a label 20 pt wide the strip spans 88
        // pixels, and an unbroken dark stretch of 66 counts as a line.
        QVERIFY2(longest < (x1 - x0) * 3 / 4, qPrintable(QStringLiteral("line at y %1 pt").arg(y / k)));
    }
}

void TestPlanPrint::paperLeavesOutScreenState()
{
    QVERIFY(startWeek());
    Planner *pl = f.w->PL1;
    // Makes a new printer from the window on each call, so the second picture would pick up any
    // screen state that reaches the paper.
    auto paint = [&]() {
        PlanPrinter pp = f.w->planPrinter();
        // The time of printing is itself on the page. It is set to the same moment for both
        // pictures, since the clock is moved between them and would make them differ.
        pp.printedAt = PlanWindowFixture::at(2026, 12, 16, 9, 0);
        QImage image(1084, 760, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const QVector<PlanPrinter::Slice> pages = pp.planPages(image.width());
        pp.paintPage(p, image.rect(), pages.first(), 1, int(pages.size()));
        return image;
    };

    // On screen: a selected item, an outlined order, the present time.
    f.w->edtFind->field()->setText(QStringLiteral("10232"));
    f.w->edtFind->findFromField();
    QVERIFY(f.found());
    QVERIFY(pl->selectedItem());
    QVERIFY(f.w->edtFind->isHighlighted(pl->findItem(QStringLiteral("52"))));
    const QImage screenWith = pl->grab().toImage();
    const QImage paperWith = paint();

    // Then none of them, and the clock in another year.
    f.w->edtFind->clearHighlight();
    pl->selectItem(nullptr);
    pl->selectCells(-1, 0, 0);
    Clock::setFixed(PlanWindowFixture::at(2027, 3, 1, 3, 0));
    const QImage screenWithout = pl->grab().toImage();
    const QImage paperWithout = paint();

    // Needed for the next check to mean anything: if selection, outline and present time did not
    // change the screen, equal papers would prove nothing.
    QVERIFY(screenWith != screenWithout); // the screen shows them
    QVERIFY(paperWith == paperWithout);   // paper does not
}

void TestPlanPrint::exportErrorsLeaveNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("folder without write rights") << "readonly" << false;
    QTest::newRow("disk full while writing") << "full" << false;
    QTest::newRow("disk full over an older file") << "full" << true;
}

void TestPlanPrint::exportErrorsLeaveNoFile()
{
#ifndef Q_OS_LINUX
    QSKIP("makes writes fail the Linux way: a file size limit (setrlimit, SIGXFSZ) and, as root, a folder under /proc");
#else
    QFETCH(QString, kind);
    QFETCH(bool, oldFile);
    QVERIFY(startWeek());
    const QString folder = f.dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString file = QDir(folder).filePath(QStringLiteral("vecka.pdf"));
    if (oldFile) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old plan");
    }
    if (kind == QLatin1String("readonly")) {
        // The effective user decides what may be written, so that is what is asked here.
        if (geteuid() == 0) {
            // Permissions do not stop root: a folder no one may write to.
            file = QStringLiteral("/proc/zurivedur2-vecka.pdf");
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    f.w->PdfFileChooser = [file](const QString &) { return file; };

    bool exported = true;
    if (kind == QLatin1String("full")) {
        // A file size limit makes writes fail part-way, as a full disk does.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the limit sends SIGXFSZ, which by default ends the process. When it is
        // ignored, the write call fails instead and the export sees an ordinary write error.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, because an ordinary process may
        // raise the soft one again only up to it.
        small.rlim_cur = 2048;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        exported = f.w->ExportPdf();
        // The limit holds for the whole process, so it is lifted right after the export, before
        // the checks below can leave the function.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    } else {
        exported = f.w->ExportPdf();
    }
    // Gives the folder its rights back before the checks, so that it can be cleared away even when
    // one of them fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!exported);
    QCOMPARE(f.sink->messages.size(), 1);
    QVERIFY2(f.sink->messages.first().startsWith(QStringLiteral("PDF-filen kunde inte sparas:\n")
                                                 + QDir::toNativeSeparators(file)),
             qPrintable(f.sink->messages.first()));
    QVERIFY(f.sink->messages.first().endsWith(QStringLiteral("Ingenting har sparats.")));
    if (oldFile) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // A failed export must leave the earlier file as it was, byte for byte, not emptied or cut
        // short.
        QCOMPARE(old.readAll(), QByteArray("old plan"));
    } else {
        QVERIFY(!QFile::exists(file));
    }
    // Nothing half-written beside it either.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), oldFile ? 1 : 0);
#endif
}

void TestPlanPrint::exportSuggestsName()
{
    QVERIFY(startWeek());
    QString suggested;
    // Notes the name the window suggests and returns an empty path, which stands for a cancelled
    // dialog. It refers to a local variable, so it may only be called while this test runs.
    f.w->PdfFileChooser = [&](const QString &s) {
        suggested = s;
        return QString();
    };
    QVERIFY(!f.w->ExportPdf()); // cancelled: nothing written, nothing said
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("Produktionsplan vecka 51.pdf"));
    QVERIFY(f.sink->messages.isEmpty());

    // Ctrl+E asks for the file also from inside the find field.
    suggested.clear();
    f.w->activateWindow();
    // Keyboard shortcuts go to the active window only, so the key press has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    f.w->edtFind->field()->setFocus();
    QTest::keyClick(f.w->edtFind->field(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("Produktionsplan vecka 51.pdf"));

    f.w->RadioButton3->click();
    // The name has no ending on purpose: the export has to add .pdf, and the file is looked for
    // under that name below.
    const QString chosen = f.dir.filePath(QStringLiteral("tre veckor"));
    f.w->PdfFileChooser = [&](const QString &s) {
        suggested = s;
        return chosen;
    };
    QVERIFY(f.w->ExportPdf());
    QCOMPARE(QFileInfo(suggested).fileName(), QString::fromUtf8("Produktionsplan vecka 51–53.pdf"));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".pdf")));
    const QString text = run(QStringLiteral("pdftotext"), {chosen + QStringLiteral(".pdf"), QStringLiteral("-")});
    for (const char *week : {"Vecka 51", "Vecka 52", "Vecka 53"})
        QVERIFY2(text.contains(QLatin1String(week)), week);
    // Two resources take one page a week, so three weeks make three pages.
    QVERIFY(text.contains(QStringLiteral("Sida 3 av 3")));
}

void TestPlanPrint::exportAsksBeforeReplacingTheFileItWrites()
{
    QVERIFY(startWeek());
    const QString existing = f.dir.filePath(QStringLiteral("plan.pdf"));
    {
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old plan");
    }
    // The planner types the name without its ending, where plan.pdf exists,
    // and answers No when asked whether to replace it.
    QStringList questions;
    bool typed = false;
    QTimer poll;
    poll.setInterval(20);
    // No chooser is set here, so ExportPdf() opens its real file dialog and does not return until
    // it is closed. The timer keeps running inside the dialog's own event loop and answers
    // whatever window is on top at that moment.
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            box->done(QMessageBox::No);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (!typed) {
                typed = true;
                // This is the object name of the input field in Qt's own file dialog.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // A failed check leaves only this lambda, not the test. As typed is already set,
                // the next tick rejects the dialog and the export still comes to an end.
                QVERIFY(name);
                dialog->setDirectory(f.dir.path());
                name->setText(QStringLiteral("plan"));
                // Not from within this timer: the question it may ask needs the timer again.
                QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
            } else {
                // After the No the file dialog is on top again with the name already typed. It is
                // cancelled here, or the export would wait without end.
                dialog->reject();
            }
        }
    });
    poll.start();
    const bool exported = f.w->ExportPdf();
    poll.stop();
    QVERIFY(typed);
    QVERIFY(!exported);
    QCOMPARE(questions.size(), 1);
    // The question must name the file that would be written, with its ending, and not the name as
    // typed.
    QVERIFY2(questions.first().contains(QStringLiteral("plan.pdf")), qPrintable(questions.first()));
    QFile old(existing);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old plan"));
    QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("plan"))));
}

void TestPlanPrint::printPreviewShowsThePages()
{
    QVERIFY(startWeek());
    f.w->RadioButton2->click();
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    int pages = -1;
    bool landscape = false;
    QString title;
    // Queued before the key press, because the preview runs its own event loop and the key press
    // comes back only after it has closed. If no preview opens, pages stays at -1 and the
    // comparison below fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // Has the pages painted now; the number of pages is known only after that.
            preview->updatePreview();
            pages = preview->pageCount();
        }
        landscape = dialog->printer()->pageLayout().orientation() == QPageLayout::Landscape;
        title = dialog->printer()->docName();
        dialog->reject();
    });
    QTest::keyClick(f.w.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(pages, 2); // two weeks of two resources: a page each
    QVERIFY(landscape);
    QCOMPARE(title, QString::fromUtf8("Produktionsplan vecka 51–52"));
}

void TestPlanPrint::previewPrintsFromTheKeyboard_data()
{
    QTest::addColumn<bool>("byTab");
    QTest::newRow("Tab to the print button, Space") << true;
    QTest::newRow("Ctrl+P in the preview") << false;
}

// The preview's Print is reached from the keyboard and goes the preview's
// own way: the print dialog, then the pages to the printer it gives back,
// here a PDF file instead of a real printer.
void TestPlanPrint::previewPrintsFromTheKeyboard()
{
    QFETCH(bool, byTab);
    QVERIFY(startWeek());
    f.w->RadioButton2->click();
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    const QString file = f.dir.filePath(QStringLiteral("preview%1.pdf").arg(f.n));

    // The print dialog's own loop: answered with Enter, as its OK. Under
    // Windows the preview asks for the PDF's name instead.
    int printDialogs = 0;
    // Each dialog is answered once: the timer may come round again before
    // a file dialog's queued accept has closed it.
    QList<QPointer<QWidget>> answered;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || answered.contains(modal))
            return;
        if (qobject_cast<QPrintDialog *>(modal)) {
            ++printDialogs;
            answered << modal;
            // The key press starts the printing from inside this timer's call.
            QTest::keyClick(modal, Qt::Key_Return);
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            ++printDialogs;
            answered << modal;
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QDir::toNativeSeparators(file));
            // accept() is not public in QFileDialog, so it is called through the base class; being
            // virtual, it still runs the file dialog's own version.
            QTimer::singleShot(0, files, [files] { static_cast<QDialog *>(files)->accept(); });
        }
    });

    bool reached = !byTab; // Ctrl+P needs no way to the button
    bool previewAccepted = false;
    QString focusTrail;
    // Runs inside the preview's event loop, which PrintPreview() starts further down. A return
    // before the end leaves the preview open.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->activateWindow();
        if (!QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }))
            return;
        // The output is set on the preview's own printer before Print is pressed, so the pages go
        // to this file.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(file);
        connect(dialog, &QDialog::accepted, [&] { previewAccepted = true; });
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("btnPrint"));
        answer.start();
        if (byTab) {
            // Stops after 20 steps, so a button that cannot be reached by Tab gives a failed check
            // and not an endless loop. The classes passed on the way are kept for the failure
            // message.
            for (int i = 0; i < 20 && button && QApplication::focusWidget() != button; ++i) {
                QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
                focusTrail += QStringLiteral(" %1").arg(QString::fromLatin1(at->metaObject()->className()));
                QTest::keyClick(at, Qt::Key_Tab);
            }
            reached = button && QApplication::focusWidget() == button;
            if (reached)
                QTest::keyClick(button, Qt::Key_Space);
        } else {
            QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
            QTest::keyClick(at, Qt::Key_P, Qt::ControlModifier);
        }
        answer.stop();
        // If printing did not close the preview, it is closed here so that PrintPreview() can
        // return. That is a rejection, so previewAccepted stays false and the test fails.
        if (dialog->isVisible())
            dialog->reject();
    });
    f.w->PrintPreview();
    QVERIFY2(reached, qPrintable(focusTrail));
    // Exactly one dialog: none would mean the preview printed without asking, or that the key did
    // nothing.
    QCOMPARE(printDialogs, 1);
    QVERIFY(previewAccepted); // the preview closes once the pages are printed
    QVERIFY(QFile::exists(file));
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    // Two weeks were chosen above and two resources take one page a week, so the printed file has
    // two pages, the second with week 52.
    QVERIFY2(info.contains(QStringLiteral("Pages:           2")), qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Vecka 52")), qPrintable(text));
}

QTEST_MAIN(TestPlanPrint)
#include "tst_planprint.moc"
