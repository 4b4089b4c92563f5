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

QStringList DataFixture::sampleRows()
{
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

namespace {
template <typename F>
QString withDb(const QString &path, F &&f)
{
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
    QSqlDatabase::removeDatabase(name);
    return error;
}
}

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
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            return wal.lastError().text();
        wal.finish();
        try {
            ContractSchema::create(db);
        } catch (const AppError &e) {
            return e.message();
        }
        return QString();
    });
    return error.isEmpty() ? exec(path, statements) : error;
}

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

bool DataFixture::renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    const QString a = QDir::toNativeSeparators(from);
    const QString b = QDir::toNativeSeparators(to);
    return MoveFileExW(reinterpret_cast<const wchar_t *>(a.utf16()), reinterpret_cast<const wchar_t *>(b.utf16()),
                       MOVEFILE_REPLACE_EXISTING)
           != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString DataFixture::wineHostPath(const QString &path)
{
#ifdef Q_OS_WIN
    // Only Wine's kernel32 has the mapping.
    using ToHost = char *(CDECL *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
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
    HeapFree(GetProcessHeap(), 0, host);
    return result;
#else
    Q_UNUSED(path);
    return QString();
#endif
}

QStringList DataFixture::params(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("odbc")) {
        // Under Wine the ODBC calls go on to the host's driver manager and its
        // SQLite driver, which opens files by host paths.
        const QString host = wineHostPath(path);
        return {QStringLiteral("DriverID=ODBC"), QStringLiteral("ODBCDriver=SQLite3"),
                QStringLiteral("Database=") + (host.isEmpty() ? path : host)};
    }
    return {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + path};
}
