#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

// An open SQLite connection to a test's file, removed again when it goes out
// of scope. A statement that fails ends the test program: the fixture is wrong.
class TestDb
{
public:
    explicit TestDb(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~TestDb()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    QSqlQuery query(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q;
    }

    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q = query(sql);
        return q.next() ? q.value(0) : QVariant();
    }

    // Each row's columns joined by '|', nulls as "<null>".
    QStringList rows(const QString &sql) const
    {
        QSqlQuery q = query(sql);
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }

    // The result columns of sql as SQLite prepares it on the file at path:
    // names, and declared types ("<none>" for an expression). False with
    // the reason in error when it does not prepare.
    static bool declaredColumns(const QString &path, const QString &sql, QStringList *names, QStringList *types,
                                QString *error)
    {
        sqlite3 *raw = nullptr;
        const int opened = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        std::unique_ptr<sqlite3, int (*)(sqlite3 *)> handle(raw, sqlite3_close);
        if (opened != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errstr(opened));
            return false;
        }
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(raw));
            return false;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(stmt, sqlite3_finalize);
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            *names << QString::fromUtf8(sqlite3_column_name(stmt, i));
            const char *type = sqlite3_column_decltype(stmt, i);
            *types << (type ? QString::fromUtf8(type) : QStringLiteral("<none>"));
        }
        return true;
    }

private:
    QString m_name;
};
