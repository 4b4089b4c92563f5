#include "data/DataWrite.h"

#include "core/AppError.h"
#include "core/funclib.h"
#include "data/BusyIndicator.h"
#include "data/Connection.h"
#include "data/OdbcStatement.h"
#include "data/SqlTexts.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace DataWrite {

namespace {

// Prepares, binds by position and runs a statement forward-only through Qt.
template <typename Fail>
void execForwardOnly(QSqlQuery &q, const QString &sql, const QVector<QVariant> &values, Fail &fail)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(clientText(q.lastError()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(clientText(q.lastError()));
}

// Whether a client error says the wait for another session's lock ran out,
// by the database's own number for it: SQL Server's message 1222, SQLite's
// busy and locked result codes (extended codes keep them in the low byte).
bool isLockTimeout(SqlDialect dialect, const QVector<int> &nativeErrors)
{
    for (int code : nativeErrors) {
        if (dialect == SqlDialect::SqlServer ? code == 1222
                                             : ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED))
            return true;
    }
    return false;
}

// Runs a statement that changes rows, forward-only, and returns the rows it
// changed. ODBC goes straight through the ODBC API (one request to SQL
// Server), waiting at most timeoutSeconds for the answer. fail gets the
// client's text and whether it was a lock wait that ran out.
template <typename Fail>
qint64 executeWrite(QSqlDatabase db, SqlDialect dialect, const QString &sql, const QVector<QVariant> &values,
                    int timeoutSeconds, Fail &fail)
{
    if (db.driverName() == QLatin1String("QODBC")) {
        OdbcStatement q(db);
        q.setQueryTimeout(timeoutSeconds);
        if (!q.execute(sql, values))
            fail(q.lastError(), isLockTimeout(dialect, q.lastNativeErrors()));
        const qint64 affected = q.rowsAffected();
        if (!q.lastError().isEmpty())
            fail(q.lastError(), isLockTimeout(dialect, q.lastNativeErrors()));
        return affected;
    }
    QSqlQuery q(db);
    auto failQuery = [&](const QString &text) {
        bool ok = false;
        const int code = q.lastError().nativeErrorCode().toInt(&ok);
        fail(text, ok && isLockTimeout(dialect, {code}));
    };
    execForwardOnly(q, sql, values, failQuery);
    qint64 affected = q.numRowsAffected();
    while (affected < 0 && q.nextResult())
        affected = q.numRowsAffected();
    return affected;
}

// The first column of the first row of a count, forward-only.
template <typename Fail>
qint64 executeCount(QSqlDatabase db, const QString &sql, const QVector<QVariant> &values, int timeoutSeconds, Fail &fail)
{
    if (db.driverName() == QLatin1String("QODBC")) {
        OdbcStatement q(db);
        q.setQueryTimeout(timeoutSeconds);
        if (!q.execute(sql, values) || (!q.skipToRows() && !q.lastError().isEmpty()))
            fail(q.lastError());
        if (!q.fetch())
            fail(q.lastError().isEmpty() ? QStringLiteral("The count returned no row") : q.lastError());
        return q.value(0).toLongLong();
    }
    QSqlQuery q(db);
    execForwardOnly(q, sql, values, fail);
    if (!q.next())
        fail(clientText(q.lastError()));
    return q.value(0).toLongLong();
}

} // namespace

QVariant boundValue(const QVariant &value, FieldType type)
{
    if (!value.isNull())
        return value;
    return QVariant(DataColumn::storageFor(type) == DataColumn::Int ? QMetaType::fromType<qint64>()
                                                                    : QMetaType::fromType<QString>());
}

void writeRow(Connection &connection, const QString &setName, const RowUpdate &update)
{
    SqlTexts::ConditionalUpdate u;
    u.table = update.table;
    u.keyColumn = update.keyColumn;
    u.setColumns = update.setColumns;
    QVector<QVariant> compared;
    for (int i = 0; i < update.whereColumns.size(); ++i) {
        if (update.whereValues[i].isNull()) {
            u.nullColumns << update.whereColumns[i];
        } else {
            u.compareColumns << update.whereColumns[i];
            compared.append(update.whereValues[i]);
        }
    }

    connection.ensureOpen();
    connection.checkDatabaseFile();
    const SqlDialect dialect = connection.dialect();
    const int timeout = connection.settings().writeTimeoutSeconds();
    const QString sql = dialect == SqlDialect::SqlServer
                            ? SqlTexts::conditionalUpdateSqlServer(u, connection.settings().busyTimeoutMs())
                            : SqlTexts::conditionalUpdateSqlite(u);
    QVector<QVariant> values = update.setValues;
    values.append(update.key);
    for (const QVariant &v : compared)
        values.append(v);
    const QString which = QStringLiteral("%1: the row with %2 %3").arg(setName, u.keyColumn, update.key.toString());
    qint64 affected;
    {
        BusyScope busy;
        auto fail = [&](const QString &message, bool lockTimeout) {
            busy.release();
            // Someone else holds the row longer than a move waits: a
            // concurrent change like any other, not a failure of the database.
            if (lockTimeout) {
                throw ConflictError(QStringLiteral("%1 is held by another user's lock; the wait of %2 s ran out (%3); "
                                                   "nothing was stored")
                                        .arg(which, QString::number(connection.settings().busyTimeoutSeconds),
                                             elided(connection.scrub(message))),
                                    ConflictError::Kind::Locked);
            }
            connection.raiseError(message);
        };
        affected = executeWrite(connection.database(), dialect, sql, values, timeout, fail);
    }
    if (affected == 1)
        return;

    if (affected == 0) {
        // Changed under us, or gone? Asked on the same connection, so the
        // answer is about the same database the update just saw.
        connection.checkDatabaseFile();
        qint64 count = 0;
        {
            BusyScope busy;
            auto fail = [&](const QString &message) {
                busy.release();
                connection.raiseError(message);
            };
            count = executeCount(connection.database(), SqlTexts::rowCountByKey(u.table, u.keyColumn), {update.key},
                                 timeout, fail);
        }
        if (count == 0)
            throw ConflictError(which + QStringLiteral(" was deleted by another user; nothing was stored"),
                                ConflictError::Kind::Deleted);
        if (!update.whereColumns.isEmpty()) {
            throw ConflictError(which + QStringLiteral(" was changed by another user since it was read; nothing was stored"));
        }
    }
    connection.raiseError(
        QStringLiteral("Update command updated [%1] instead of [1] record. The row may have been changed or deleted by another user.")
            .arg(affected));
}

QVector<int> changedColumns(const DataRows &rows, int row, const QHash<int, QVariant> &pending)
{
    QVector<int> changed;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (!rows.columns[size_t(it.key())]->holds(row, it.value()))
            changed.append(it.key());
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}

QVector<QVariant> knownValues(const DataRows &rows, int row, const QVector<int> &columns)
{
    QVector<QVariant> values;
    values.reserve(columns.size());
    for (int col : columns)
        values.append(rows.columns[size_t(col)]->storedValue(row));
    return values;
}

void keepInCopy(DataRows &rows, int row, const QVector<int> &columns, const QVector<QVariant> &values, int keyColumn)
{
    if (row < 0 || row >= rows.count)
        return;
    for (int i = 0; i < columns.size(); ++i) {
        rows.columns[size_t(columns[i])]->store(row, values[i]);
        if (columns[i] == keyColumn)
            rows.keyIndexed = false;
    }
}

} // namespace DataWrite
