/*
 * Builds small SQLite files for tests and reads single values back from them. The row functions
 * only return SQL text; createDatabase() makes the schema and then passes such text to exec().
 * Each access opens a connection of its own through withDb() and closes it again, so no handle
 * stays on the file between calls. Failures come back as text, with an empty string for success.
 * The rows of periodRows() and findRows() refer to orders and resources from sampleRows(), which
 * therefore has to run first.
 */
#include "tests/data/DataFixture.h"

#include "core/AppError.h"
#include "db/ContractSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QUuid>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#endif

// Rows that others refer to come first: resources, customer and orders before order rows and jobs.
// Each list entry must stay a single statement, because Qt's SQLite driver refuses several in one
// exec; the comma after the closing quote is what ends an entry, as adjacent literals are joined.
QStringList DataFixture::sampleRows()
{
    // Order 100 stands at 3 * 100 / 8 = 37.5 percent, an exact half, so the rounding rule shows in
    // the result. Order 300 has no rows to divide by, and job 3 has no order at all. Empty and
    // NULL are both present on purpose in Color, and BockritningFinns takes 1, 0 and NULL; keep
    // these differences when editing rows.
    return {
        // Laser and Kant in use all along, Svets from the week of 2026-12-21 on.
        "INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES"
        " (1, 'Laser', 1, '1900-01-01'), (2, 'Kant', 2, '1900-01-01'), (3, 'Svets', 3, '2026-12-21')",
        "INSERT INTO Veckodagar VALUES (1,'Måndag','Mån','07:00','16:00'), (2,'Tisdag','Tis','07:00','16:00'),"
        " (3,'Onsdag','Ons','07:00','16:00'), (4,'Torsdag','Tor','07:00','16:00'), (5,'Fredag','Fre','07:00','13:00')",
        "INSERT INTO Personal (Id, Förnamn) VALUES (1, 'Anna')",
        "INSERT INTO Kund (Id, Kundnamn) VALUES (1, 'VOLVO')",
        "INSERT INTO Orderhuvud (Id, KundId, Godsmärke) VALUES (100, 1, 'Hall 3'), (200, 1, NULL), (300, 1, NULL)",
        // Order 100: 3 of 8 rows reported. Order 200: all 2 reported. Order 300: no rows.
        "INSERT INTO OrderRad (orderid, radnr, Positionnummer, Artikelnummer, Beteckning, antal, BockritningFinns, avrapporteradDatum, AvrapporteradAv) VALUES"
        " (100,1,10,'A-1','Plåt',2.5,1,'2026-12-10 10:00:00',1), (100,2,20,'A-2','Ram',1,0,'2026-12-10 11:00:00',1),"
        " (100,3,30,'A-3','Lock',4,NULL,'2026-12-11 09:00:00',1), (100,4,40,'A-4','Fot',1,1,NULL,NULL),"
        " (100,5,50,'A-5','Ben',1,0,NULL,NULL), (100,6,60,'A-6','Skruv',12.75,NULL,NULL,NULL),"
        " (100,7,70,'A-7','Bricka',1,1,NULL,NULL), (100,8,80,'A-8','Mutter',1,0,NULL,NULL),"
        " (200,1,10,'B-1','Balk',3,1,'2026-12-09 08:00:00',1), (200,2,20,'B-2','Stag',3,0,'2026-12-09 09:00:00',1)",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, Destination, Hint, Avrapporterad, OrderhuvudId, ResursId) VALUES"
        " (1, '2026-12-14 07:05:00', '2026-12-14 08:10:00', 'Laserskärning', '#0080C0E0', NULL, NULL, NULL, 100, 1),"
        " (2, '2026-12-15 09:00:00', '2026-12-15 11:00:00', 'Balk', '', 1, 'h', '2026-12-09 10:00:00', 200, 2),"
        " (3, '2026-12-16 10:00:00', '2026-12-16 12:00:00', 'Städning', NULL, NULL, NULL, NULL, NULL, 1),"
        " (4, '2026-12-17 10:00:00', '2026-12-17 12:00:00', 'Tom order', NULL, NULL, NULL, NULL, 300, 2)",
    };
}

// The three weeks run from 2026-12-14 00:00:00 up to 2027-01-04 00:00:00. Jobs 105 to 108 sit on
// or one second beside these borders, so moving a time by a second changes what they test. Order
// 400 has one job inside the weeks and one in 2024.
QStringList DataFixture::periodRows()
{
    // Times in the form yyyy-MM-dd HH:mm:ss sort as text just as they do in time. Other forms
    // break this: '15.12.2026 08:00' sorts before '2026-12-14 00:00:00' although it is later. Jobs
    // 125, 126 and 134 have the right shape but name a day or hour that does not exist, so a check
    // of the pattern alone does not catch them.
    return {
        "INSERT INTO Orderhuvud (Id, KundId) VALUES (400, 1), (500, 1)",
        "INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES"
        " (400, 1, 'C-1', '2026-12-01 10:00:00'), (400, 2, 'C-2', '2026-12-02 10:00:00'), (400, 3, 'C-3', NULL),"
        " (500, 1, 'D-1', '2026-12-03 10:00:00'), (NULL, 1, 'E-1', NULL)",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
        " (101, '2026-12-16 08:00:00', '2026-12-16 10:00:00', 'inside', 100, 1),"
        " (102, '2026-12-11 14:00:00', '2026-12-14 08:00:00', 'over the start', 100, 1),"
        " (103, '2027-01-03 22:00:00', '2027-01-04 06:00:00', 'over the end', 100, 1),"
        " (104, '2026-12-01 07:00:00', '2027-01-31 16:00:00', 'over all three weeks', 100, 2),"
        " (105, '2026-12-13 22:00:00', '2026-12-14 00:00:00', 'ends at the start', 100, 1),"
        " (106, '2027-01-04 00:00:00', '2027-01-04 02:00:00', 'starts at the end', 100, 1),"
        " (107, '2026-12-13 07:00:00', '2026-12-13 23:59:59', 'ends a second before', 100, 1),"
        " (108, '2026-12-14 00:00:00', '2026-12-14 01:00:00', 'starts at the start', 100, 1),"
        " (112, '2025-06-02 07:00:00', '2025-06-02 09:00:00', 'last year', 100, 1),"
        " (113, '2027-02-01 07:00:00', '2027-02-01 09:00:00', 'after', 100, 1),"
        " (114, '2026-12-20 10:00:00', '2026-12-10 10:00:00', 'ends before it starts', 100, 1),"
        " (140, '2026-12-17 08:00:00', '2026-12-17 09:00:00', 'order 400 inside', 400, 2),"
        " (141, '2024-03-01 08:00:00', '2024-03-01 09:00:00', 'order 400 long ago', 400, 2),"
        " (150, '2026-12-18 08:00:00', '2026-12-18 09:00:00', 'finished inside', 500, 2)",
        // Not in the storage form, each with the other time in the storage
        // form and, where it matters, before the three weeks: none of them
        // can be judged by the database.
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
        " (120, 'måndag', '2025-06-02 09:00:00', 'no start', 100, 1),"
        " (121, '2026-12-15 08:00:00', 'snart', 'no end', 100, 1),"
        " (122, '2026-12-13 20:00:00', '2026-12-14', 'date alone, at the start', 100, 1),"
        " (123, '2026-12-15 08:00', '2026-12-15 10:00', 'no seconds', 100, 1),"
        " (124, '2020-01-01 08:00', '2020-01-01 10:00', 'no seconds, long ago', 100, 1),"
        " (125, '2026-02-30 10:00:00', '2026-03-01 12:00:00', 'no such start day', 100, 1),"
        " (126, '2026-11-30 24:00:00', '2026-12-01 02:00:00', 'hour 24', 100, 1),"
        " (127, '0000-01-01 10:00:00', '2020-01-01 11:00:00', 'start in year 0', 100, 1),"
        " (128, '2026-12-15 08:00:00 ', '2026-12-15 09:00:00', 'trailing space', 100, 1),"
        " (129, '15.12.2026 08:00', '2026-12-01 09:00:00', 'another locale', 100, 1),"
        " (130, '2026-12-15 08:00:00.500', '2026-12-15 09:00:00', 'milliseconds', 100, 1),"
        " (131, '2026-12-15T08:00:00', '2026-12-15T09:00:00', 'ISO T', 100, 1),"
        " (132, ' 2026-12-15 08:00:00', '2026-12-15 09:00:00', 'leading space', 100, 1),"
        " (133, '', '2023-01-01 09:00:00', 'empty', 100, 1),"
        " (134, '2026-02-27 10:00:00', '2026-02-30 12:00:00', 'no such end day', 100, 1),"
        " (135, '2019-12-31 10:00:00', '0000-01-01 11:00:00', 'end in year 0', 100, 1)",
    };
}

// Searching for "50%" with the sign left as a wildcard would also hit 'Balk 500', and "[Hak]" read
// as a set of letters would hit 'H fäste'. 'STÄDNING stor' goes with the 'Städning' of the sample
// rows, since SQLite's own LIKE ignores case for ASCII letters only. Job 214 names order 100 in
// its text but belongs to order 200.
QStringList DataFixture::findRows()
{
    return {
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
        " (201, '2026-12-15 07:00:00', '2026-12-15 08:00:00', 'Plåt 50% rabatt', 100, 1),"
        " (202, '2026-12-15 08:00:00', '2026-12-15 09:00:00', 'Balk 500', 100, 1),"
        " (203, '2026-12-15 09:00:00', '2026-12-15 10:00:00', 'Rör_40x40', 100, 1),"
        " (204, '2026-12-15 10:00:00', '2026-12-15 11:00:00', 'Rör 40x40', 100, 1),"
        " (205, '2026-12-15 11:00:00', '2026-12-15 12:00:00', 'Kund''s order', 100, 1),"
        " (206, '2026-12-15 12:00:00', '2026-12-15 13:00:00', 'Kunds order', 100, 1),"
        " (207, '2026-12-15 13:00:00', '2026-12-15 14:00:00', 'Stjärna*', 100, 1),"
        " (208, '2026-12-15 14:00:00', '2026-12-15 15:00:00', 'Stjärnan', 100, 1),"
        " (209, '2026-12-15 15:00:00', '2026-12-15 16:00:00', '[Hak] fäste', 100, 1),"
        " (210, '2026-12-16 07:00:00', '2026-12-16 08:00:00', 'H fäste', 100, 1),"
        " (211, '2026-12-16 08:00:00', '2026-12-16 09:00:00', 'STÄDNING stor', 100, 1),"
        " (212, '2026-12-16 09:00:00', '2026-12-16 10:00:00', 'Fråga?', 100, 1),"
        " (213, '2026-12-16 10:00:00', '2026-12-16 11:00:00', 'Frågan', 100, 1),"
        " (214, '2026-12-16 11:00:00', '2026-12-16 12:00:00', 'Order 100 igen', 200, 1),"
        " (215, '2026-12-13 11:00:00', '2026-12-13 12:00:00', 'Svets 0100', 100, 1)",
    };
}

namespace {
// Opens path on a connection of its own, runs f on it and returns the error text of either. f
// should report failure by its return value: an exception would skip removeDatabase() and leave
// the connection registered. SQLite creates a file that does not exist, so a mistyped path shows
// up as a missing table and not as a failed open.
template <typename F>
QString withDb(const QString &path, F &&f)
{
    // A fresh name for each call keeps this connection apart from the default one and from others
    // open at the same time.
    const QString name = QUuid::createUuid().toString();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            error = db.lastError().text();
        else
            error = f(db);
        db.close();
    }
    // Only after the inner block, when db is destroyed: Qt warns that a connection is still in use
    // if it is removed while a QSqlDatabase refers to it. Queries made in f must be gone by then
    // too.
    QSqlDatabase::removeDatabase(name);
    return error;
}
}

// Stops at the first statement that fails and puts its text before the error. No transaction is
// opened here, so the statements before it stay in the file.
QString DataFixture::exec(const QString &path, const QStringList &statements)
{
    return withDb(path, [&](QSqlDatabase &db) -> QString {
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                return s + QStringLiteral(": ") + q.lastError().text();
        }
        return QString();
    });
}

QString DataFixture::createDatabase(const QString &path, const QStringList &statements)
{
    const QString error = withDb(path, [](QSqlDatabase &db) -> QString {
        // As the program's databases are: a reader never holds up a move's write.
        QSqlQuery wal(db);
        // The mode is stored in the file itself, so connections opened later find it in WAL mode
        // without asking.
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            return wal.lastError().text();
        wal.finish();
        // The exception is turned into text here so that withDb() still gets to remove its
        // connection.
        try {
            ContractSchema::create(db);
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    });
    // The rows go in over a second connection, and only when the schema was made without error.
    return error.isEmpty() ? exec(path, statements) : error;
}

// Reads the first column of the first row. No row gives "", the same as an empty text, while NULL
// gives "<null>" and a failure gives "error: " with the reason, so a comparison in a test shows
// which of them happened.
QString DataFixture::scalar(const QString &path, const QString &sql)
{
    QString value;
    const QString error = withDb(path, [&](QSqlDatabase &db) -> QString {
        QSqlQuery q(db);
        if (!q.exec(sql))
            return q.lastError().text();
        if (q.next())
            value = q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString();
        return QString();
    });
    return error.isEmpty() ? value : QStringLiteral("error: ") + error;
}

// Both branches replace an existing target, and neither copies between volumes: from and to must
// be on the same one.
bool DataFixture::renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Kept in named strings because utf16() returns a pointer into them that has to last through
    // the call.
    const QString a = QDir::toNativeSeparators(from);
    const QString b = QDir::toNativeSeparators(to);
    return MoveFileExW(reinterpret_cast<const wchar_t *>(a.utf16()), reinterpret_cast<const wchar_t *>(b.utf16()),
                       MOVEFILE_REPLACE_EXISTING)
           != 0;
#else
    // POSIX rename replaces the target in one step, so a reader finds either the old file or the
    // new one.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString DataFixture::wineHostPath(const QString &path)
{
#ifdef Q_OS_WIN
    // Only Wine's kernel32 has the mapping.
    using ToHost = char *(CDECL *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // On Windows itself the export is missing, the pointer is null and the function returns "".
    const auto toHost = kernel ? reinterpret_cast<ToHost>(reinterpret_cast<void *>(
                                     GetProcAddress(kernel, "wine_get_unix_file_name")))
                               : nullptr;
    if (!toHost)
        return QString();
    const QString native = QDir::toNativeSeparators(path);
    char *host = toHost(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (!host)
        return QString();
    const QString result = QString::fromUtf8(host);
    // The string was allocated on the process heap and belongs to the caller, so it is freed here,
    // after its text has been copied into result.
    HeapFree(GetProcessHeap(), 0, host);
    return result;
#else
    Q_UNUSED(path);
    return QString();
#endif
}

// Only the exact text "odbc" chooses the ODBC list; every other kind gets the SQLite one.
QStringList DataFixture::params(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("odbc")) {
        // Under Wine the ODBC calls go on to the host's driver manager and its
        // SQLite driver, which opens files by host paths.
        const QString host = wineHostPath(path);
        // Without a host path, that is anywhere but under Wine, the path is passed on as given.
        return {QStringLiteral("DriverID=ODBC"), QStringLiteral("ODBCDriver=SQLite3"),
                QStringLiteral("Database=") + (host.isEmpty() ? path : host)};
    }
    return {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + path};
}
