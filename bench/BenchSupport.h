#pragma once

// Shared by the benchmarks: the large generated database, resident memory,
// and the sqlite3 shell as the reference.

#include "DemoDb.h"
#include "SqlTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// 100 000 planning rows and 1 000 000 order rows around dataDay(), generated
// on first use next to the binary.
inline QString largeDatabase()
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-100k.db"));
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
