#pragma once

// Shared by the benchmarks: the large generated database, resident memory,
// and the sqlite3 shell as the reference.

#include "data/SqlTexts.h"
#include "db/DemoDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace BenchSupport {

inline const QDate &dataDay()
{
    static const QDate day(2026, 12, 14);
    return day;
}

// The value of "--<name> <value>" on the command line, or an empty text.
inline QString argument(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == '-' && qstrcmp(argv[i] + 2, name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QString();
}

// Whether "--<name>" stands on the command line.
inline bool flag(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == '-' && qstrcmp(argv[i] + 2, name) == 0)
            return true;
    }
    return false;
}

// Copies of the planning rows of unfinished orders in the three weeks from
// monday on, each a quarter later than the one before, until those weeks
// hold at least `items` such rows: the boards then carry a real load.
inline void denseShownWeeks(const QString &path, const QDate &monday, int items)
{
    const QString from = monday.toString(Qt::ISODate);
    const QString to = monday.addDays(21).toString(Qt::ISODate);
    const QString shown = QStringLiteral(
        "FROM Planering p WHERE p.Starttid >= '%1' AND p.Starttid < '%2'"
        " AND (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId)"
        " < (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId)").arg(from, to);
    for (int copy = 1; copy <= 40; ++copy) {
        const QString script = QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS n(c);"
            "DELETE FROM n; INSERT INTO n SELECT count(*) %1;"
            "INSERT INTO Planering (Starttid, Sluttid, Beteckning, Color, Destination, Hint, Avrapporterad,"
            " OrderhuvudId, ResursId)"
            " SELECT datetime(p.Starttid, '+%2 minutes'), datetime(p.Sluttid, '+%2 minutes'), p.Beteckning,"
            " p.Color, p.Destination, p.Hint, p.Avrapporterad, p.OrderhuvudId, p.ResursId %1"
            // a negative LIMIT means none: the count guards it
            " AND (SELECT c FROM n) < %3 LIMIT %3 - (SELECT c FROM n);"
            "SELECT count(*) %1;").arg(shown).arg(15 * copy).arg(items);
        QTemporaryFile sql;
        sql.open();
        sql.write(script.toUtf8());
        sql.flush();
        QProcess shell;
        shell.setStandardInputFile(sql.fileName());
        shell.start(QStringLiteral("sqlite3"), {path});
        shell.waitForFinished(-1);
        const int now = QString::fromUtf8(shell.readAllStandardOutput()).trimmed().toInt();
        if (shell.exitCode() != 0 || now == 0) {
            std::fprintf(stderr, "cannot add rows to the shown weeks: %s\n", shell.readAllStandardError().constData());
            std::exit(1);
        }
        if (now >= items)
            return;
    }
}

// What every benchmark database shares: the day, the seed, 1 000 000 order rows.
inline DemoDb::Options largeOptions(int planningRows)
{
    DemoDb::Options o;
    o.today = dataDay();
    o.seed = 7;
    o.planningRows = planningRows;
    o.orderRows = 1000000;
    return o;
}

// Generates the benchmark database: planningRows planning rows, 1 000 000
// order rows around dataDay(), and 2 000 rows of unfinished orders in the
// three weeks the boards show.
inline void generateLarge(const QString &path, int planningRows)
{
    std::fprintf(stderr, "generating %s ...\n", qPrintable(path));
    DemoDb::createDemoFile(path, largeOptions(planningRows));
    denseShownWeeks(path, dataDay().addDays(1 - dataDay().dayOfWeek()), 2000);
}

// A workshop of 40 machines: 4 000 planning rows in the three weeks the
// boards show (and no copies: each a job of its own), a quarter of a year
// planned after them, the rest of planningRows in older weeks, and 1 000 000
// order rows.
inline void generateWorkshop(const QString &path, int planningRows)
{
    std::fprintf(stderr, "generating the workshop %s ...\n", qPrintable(path));
    DemoDb::Options o = largeOptions(planningRows);
    o.resources = 40;
    o.shownWeekRows = 4000;
    o.laterWeeks = 13;
    DemoDb::createDemoFile(path, o);
}

// The database of "--db <file>" (generated there first when the file is
// missing, and kept), or else one generated into a temporary folder (under
// TMPDIR) that is removed when the benchmark ends. A generated one is the
// workshop when asked for ("--workshop", or workshop) and holds
// "--planning-rows N" rows (default 100 000, the workshop 1 000 000).
inline QString largeDatabase(int argc, char **argv, bool workshop = false)
{
    workshop = workshop || flag(argc, argv, "workshop");
    const QString rowsArg = argument(argc, argv, "planning-rows");
    const int planningRows = !rowsArg.isEmpty() ? rowsArg.toInt() : workshop ? 1000000 : 100000;
    const auto generate = [&](const QString &path) {
        if (workshop)
            generateWorkshop(path, planningRows);
        else
            generateLarge(path, planningRows);
    };
    const QString given = argument(argc, argv, "db");
    if (!given.isEmpty()) {
        const QString path = QFileInfo(given).absoluteFilePath();
        if (!QFileInfo::exists(path))
            generate(path);
        return path;
    }
    static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("zurivedur2-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(dir.errorString()));
        std::exit(1);
    }
    const QString path = dir.filePath(QStringLiteral("%1-%2.db").arg(workshop ? QStringLiteral("workshop") : QStringLiteral("bench")).arg(planningRows));
    if (!QFileInfo::exists(path))
        generate(path);
    return path;
}

inline long residentBytes()
{
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The planning statement as the shell runs it, the parameter written in.
inline QString shellStatement(bool visaAlla)
{
    QString sql = SqlTexts::qryPlaneringSqlite();
    sql.replace(QStringLiteral(":VisaAlla"), visaAlla ? QStringLiteral("1") : QStringLiteral("0"));
    return sql + QLatin1Char(';');
}

// Runs the statement in the sqlite3 shell with its output to /dev/null; false on failure.
inline bool runShell(const QString &db, const QString &sqlFile)
{
    const std::string cmd = "sqlite3 '" + db.toStdString() + "' < '" + sqlFile.toStdString() + "' > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

} // namespace BenchSupport
