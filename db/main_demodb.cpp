// zurivedur2-demodb <file> [--date yyyy-MM-dd] [--seed N] [--planning-rows N] [--order-rows N]
//                   [--resources N] [--shown-week-rows N] [--later-weeks N]
// Writes a new SQLite demo database; never overwrites a file.

#include "core/AppError.h"
#include "core/Clock.h"
#include "db/DemoDb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns 2 so that main can pass it straight on as the exit code, which keeps a rejected argument
// apart from a failed generation, which gives 1. The text goes to stderr, so stdout carries
// nothing but the summary line of a successful run.
int usageError(const QCommandLineParser &parser, const QString &message)
{
    QTextStream err(stderr);
    err << "zurivedur2-demodb: " << message << "\n\n" << parser.helpText();
    return 2;
}

// Writes to value only on success, so a rejected text leaves the caller's default in place. "250"
// gives 250; "-1", "12x" and "3000000000" (too big for int) are refused. 0 is accepted and means
// the same as leaving the option out.
bool readCount(const QString &text, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}

// Returns -1 when the query fails, which stays distinct from 0 for an empty table. The table name
// is joined into the SQL because a name cannot be bound as a parameter, so pass fixed names only.
qint64 count(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before the parser reads the arguments from it and before Qt loads the SQLite
    // driver plugin.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zurivedur2-demodb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates a new SQLite demo database for Zurivedur2, with data placed around the given day."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The database file to create; it must not exist."));
    const QCommandLineOption dateOption(QStringLiteral("date"), QStringLiteral("Place the data around this day (default: today)."),
                                        QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the generator (default 1)."), QStringLiteral("N"));
    const QCommandLineOption planningOption(QStringLiteral("planning-rows"),
                                            QStringLiteral("Number of planning rows (default: the demo size)."), QStringLiteral("N"));
    const QCommandLineOption orderRowsOption(QStringLiteral("order-rows"),
                                             QStringLiteral("Number of order rows (default: the demo size)."), QStringLiteral("N"));
    const QCommandLineOption resourcesOption(QStringLiteral("resources"),
                                             QStringLiteral("Number of resources, 10 or more (default: the demo's 10)."), QStringLiteral("N"));
    const QCommandLineOption shownOption(QStringLiteral("shown-week-rows"),
                                         QStringLiteral("Planning rows in the three weeks the boards show (default: as many as fit)."),
                                         QStringLiteral("N"));
    const QCommandLineOption laterOption(QStringLiteral("later-weeks"),
                                         QStringLiteral("Weeks after those three that are planned (default 0)."), QStringLiteral("N"));
    parser.addOptions({dateOption, seedOption, planningOption, orderRowsOption, resourcesOption, shownOption, laterOption});
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options declared above.
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usageError(parser, QStringLiteral("give exactly one database file"));

    DemoDb::Options options;
    options.today = Clock::today();
    if (parser.isSet(dateOption)) {
        // A text that doesn't match the pattern or names no real day, such as 2023-02-30, gives an
        // invalid QDate, which the next check catches.
        options.today = QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"));
        if (!options.today.isValid())
            return usageError(parser, QStringLiteral("--date wants a date as yyyy-MM-dd, not '%1'").arg(parser.value(dateOption)));
    }
    if (parser.isSet(seedOption)) {
        bool ok = false;
        // The seed is unsigned and has its own parsing, since readCount would stop at 2147483647.
        options.seed = parser.value(seedOption).toUInt(&ok);
        if (!ok)
            return usageError(parser, QStringLiteral("--seed wants a whole number from 0 to 4294967295, not '%1'").arg(parser.value(seedOption)));
    }
    // The && parses the text only when the option was given; otherwise the field keeps its 0, the
    // natural size. The four checks below work the same way.
    if (parser.isSet(planningOption) && !readCount(parser.value(planningOption), &options.planningRows))
        return usageError(parser, QStringLiteral("--planning-rows wants a whole number, not '%1'").arg(parser.value(planningOption)));
    if (parser.isSet(orderRowsOption) && !readCount(parser.value(orderRowsOption), &options.orderRows))
        return usageError(parser, QStringLiteral("--order-rows wants a whole number, not '%1'").arg(parser.value(orderRowsOption)));
    // Only sign and int range are checked here, so a value such as 5 is passed on to the
    // generator.
    if (parser.isSet(resourcesOption) && !readCount(parser.value(resourcesOption), &options.resources))
        return usageError(parser, QStringLiteral("--resources wants a whole number, not '%1'").arg(parser.value(resourcesOption)));
    if (parser.isSet(shownOption) && !readCount(parser.value(shownOption), &options.shownWeekRows))
        return usageError(parser, QStringLiteral("--shown-week-rows wants a whole number, not '%1'").arg(parser.value(shownOption)));
    if (parser.isSet(laterOption) && !readCount(parser.value(laterOption), &options.laterWeeks))
        return usageError(parser, QStringLiteral("--later-weeks wants a whole number, not '%1'").arg(parser.value(laterOption)));

    const QString path = files.first();
    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    try {
        // An existing file ends up in the catch below, untouched. No cleanup is needed there,
        // because createDemoFile removes a file it began itself.
        DemoDb::createDemoFile(path, options);
    } catch (const AppError &e) {
        QTextStream(stderr) << "zurivedur2-demodb: " << e.message() << "\n";
        return 1;
    }
    // Taken before the counting below, so the time covers only the creation: 1234 ms is shown as
    // 1.23 s.
    const double seconds = timer.elapsed() / 1000.0;

    // The -1 values remain if the file cannot be reopened; the summary then shows them and the
    // exit code is still 0.
    qint64 resources = -1, orders = -1, planning = -1, orderRows = -1;
    {
        // The inner block destroys this handle before removeDatabase runs; Qt warns that the
        // connection is still in use if a copy is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("summary"));
        db.setDatabaseName(path);
        // Read-only, so counting cannot change the new file or create a missing one.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            resources = count(db, QStringLiteral("Resurs"));
            orders = count(db, QStringLiteral("Orderhuvud"));
            planning = count(db, QStringLiteral("Planering"));
            orderRows = count(db, QStringLiteral("OrderRad"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("summary"));

    // Date and seed are printed even when they were defaults, so that a run can be repeated with
    // the same contents.
    out << QStringLiteral("%1: %2 resources, %3 orders, %4 planning rows, %5 order rows; date %6, seed %7; %8 s, %9 bytes")
               .arg(path)
               .arg(resources)
               .arg(orders)
               .arg(planning)
               .arg(orderRows)
               .arg(options.today.toString(QStringLiteral("yyyy-MM-dd")))
               .arg(options.seed)
               .arg(seconds, 0, 'f', 2)
               .arg(QFileInfo(path).size())
        << "\n";
    return 0;
}
