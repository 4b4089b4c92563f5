#pragma once

// Shared by the benchmarks: the large generated database, resident memory,
// and the sqlite3 shell as the reference.

#include "DemoDb.h"
#include "SqlTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// The database named by "--db <file>" on the command line, or else 100 000
// planning rows and 1 000 000 order rows around dataDay(), generated into a
// temporary folder (under TMPDIR) that is removed when the benchmark ends.
inline QString largeDatabase(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--db") == 0)
            return QFileInfo(QString::fromLocal8Bit(argv[i + 1])).absoluteFilePath();
    }
    static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("zurivedur2-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(dir.errorString()));
        std::exit(1);
    }
    const QString path = dir.filePath(QStringLiteral("bench-100k.db"));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "generating %s ...\n", qPrintable(path));
        DemoDb::Options o;
        o.today = dataDay();
        o.seed = 7;
        o.planningRows = 100000;
        o.orderRows = 1000000;
        DemoDb::createDemoFile(path, o);
    }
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
