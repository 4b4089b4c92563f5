/*
 * Runs one SQL statement through ODBC on the handle that Qt's QODBC driver already holds. The
 * constructor allocates the statement handle, execute() binds the parameters, runs the text and
 * lets describe() list the columns of the first result. After that a caller either reads rows with
 * skipToRows(), fetch() and value(), or asks rowsAffected() for the count, which uses up the
 * remaining results. Failed ODBC calls that are reported go through setError(), which replaces the
 * error text and the native numbers.
 */
#include "data/OdbcStatement.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QStringList>

#include "data/OdbcApi.h"

#include <cstdint>
#include <type_traits>

// SQLLEN is pointer-sized: long on 64-bit Linux, long long on 64-bit Windows.
static_assert(std::is_same<SQLLEN, std::intptr_t>::value, "indicator buffers are SQLLEN");
// utf16() and fromUtf16() cast between QString's data and SQLWCHAR without converting. With a
// driver manager whose SQLWCHAR is four bytes wide the build stops here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR is UTF-16");

namespace {
// Gives null unless db is an open QODBC connection. The driver name check is what justifies the
// cast: only then does the QVariant hold an SQLHDBC. constData() points to the handle, not to what
// it refers to, hence the dereference.
SQLHDBC connectionHandle(const QSqlDatabase &db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QODBC") || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || !handle.constData())
        return nullptr;
    return *static_cast<const SQLHDBC *>(handle.constData());
}

// The two zero bytes make one UTF-16 terminator, which SQL_NTS in execute() relies on: "ab"
// becomes 4 bytes of text and 2 of terminator. Code that needs the text's length must subtract
// those 2.
QByteArray utf16(const QString &s)
{
    QByteArray b(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    b.append('\0');
    b.append('\0');
    return b;
}

QString fromUtf16(const SQLWCHAR *p, qsizetype chars)
{
    return QString(reinterpret_cast<const QChar *>(p), chars);
}
}

// Does not throw. On failure m_stmt stays null and m_error holds the reason, and execute() then
// returns false without touching that text.
OdbcStatement::OdbcStatement(const QSqlDatabase &db)
{
    SQLHDBC dbc = connectionHandle(db);
    if (!dbc) {
        m_error = QStringLiteral("The connection is not open");
        return;
    }
    SQLHSTMT stmt = nullptr;
    const SQLRETURN r = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(r)) {
        // There is no statement handle yet, so the diagnostic records are on the connection.
        setError(SQL_HANDLE_DBC, dbc);
        return;
    }
    m_stmt = stmt;
    // Forward-only and read-only: no server cursor, whatever the statement.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_FORWARD_ONLY)), SQL_IS_UINTEGER);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CONCUR_READ_ONLY)), SQL_IS_UINTEGER);
}

OdbcStatement::~OdbcStatement()
{
    if (m_stmt) {
        // Read what is left of the answer (a procedure's return status):
        // closing a statement with unread results would cancel it, one more
        // request to the server.
        while (SQL_SUCCEEDED(SQLMoreResults(m_stmt))) {
        }
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
}

// A negative number of seconds is taken as 0, which means no limit.
void OdbcStatement::setQueryTimeout(int seconds)
{
    if (m_stmt)
        SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(qMax(0, seconds))),
                       SQL_IS_UINTEGER);
}

// Reads the diagnostic records from number 1 until there are no more. Call it straight after the
// failed call, because the next ODBC call on the same handle discards its records. Each record
// adds its number to m_native, but a repeated text is kept once, so numbers and texts need not
// pair up.
void OdbcStatement::setError(short handleType, void *handle)
{
    QStringList texts;
    m_native.clear();
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, text, SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        m_native.append(int(native));
        // The driver reports the full length even when the text was cut to fit: 3000 reported
        // still means only 1023 characters to read.
        const QString t = fromUtf16(text, qBound<qsizetype>(0, qsizetype(length), qsizetype(std::size(text)) - 1)).trimmed();
        if (!t.isEmpty() && !texts.contains(t))
            texts << t;
    }
    m_error = texts.isEmpty() ? QStringLiteral("The ODBC driver reported an error without a text") : texts.join(QLatin1Char(' '));
}

// One pass that copies the text and swaps each placeholder for "?": "a = :x and b = ':y'" becomes
// "a = ? and b = ':y'" with the single name x. names must not be null, and new names are appended
// to what it holds.
QString OdbcStatement::positional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // Quoted and bracketed parts are copied whole. A doubled quote needs no case of its own:
        // 'it''s' is read as two neighbouring literals. Without a closing character the rest of
        // the text is copied.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            // One short of the next unread character, because the loop's own ++i still follows.
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            // The name is the longest run of letters, digits and underscores, so ":VisaAlla = 1"
            // gives VisaAlla and leaves " = 1" in place.
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Binding only records addresses; the driver reads the values when the statement runs. Values and
// indicators are therefore kept in members, not in locals of the loop.
bool OdbcStatement::execute(const QString &sql, const QVector<QVariant> &params)
{
    if (!m_stmt)
        return false;
    m_columns.clear();
    m_buffers.clear();
    // Sized in full before the first bind: growing the vector later would move the indicators
    // whose addresses the driver already has.
    m_indicators.assign(size_t(params.size()), 0);
    m_buffers.reserve(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const bool null = v.isNull();
        SQLLEN &indicator = m_indicators[size_t(i)];
        SQLSMALLINT cType, sqlType, digits = 0;
        SQLULEN size = 0;
        QByteArray buffer;
        switch (v.typeId()) {
        case QMetaType::Bool: {
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            buffer = QByteArray(1, v.toBool() ? 1 : 0);
            break;
        }
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: {
            // The value decides the width, not the QVariant's type: a LongLong of 5 goes as an
            // integer, 3000000000 as a bigint.
            const qint64 n64 = v.toLongLong();
            if (n64 >= INT_MIN && n64 <= INT_MAX) {
                const SQLINTEGER n = SQLINTEGER(n64);
                cType = SQL_C_SLONG;
                sqlType = SQL_INTEGER;
                buffer = QByteArray(reinterpret_cast<const char *>(&n), sizeof(n));
            } else {
                const SQLBIGINT n = n64;
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
                buffer = QByteArray(reinterpret_cast<const char *>(&n), sizeof(n));
            }
            break;
        }
        case QMetaType::Double: case QMetaType::Float: {
            const double d = v.toDouble();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            buffer = QByteArray(reinterpret_cast<const char *>(&d), sizeof(d));
            break;
        }
        case QMetaType::QDateTime: case QMetaType::QDate: {
            const QDateTime dt = v.toDateTime();
            SQL_TIMESTAMP_STRUCT ts = {};
            if (!null) {
                ts.year = SQLSMALLINT(dt.date().year());
                ts.month = SQLUSMALLINT(dt.date().month());
                ts.day = SQLUSMALLINT(dt.date().day());
                ts.hour = SQLUSMALLINT(dt.time().hour());
                ts.minute = SQLUSMALLINT(dt.time().minute());
                ts.second = SQLUSMALLINT(dt.time().second());
                // ODBC counts the fraction in billionths of a second: 250 ms becomes 250000000.
                ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
            }
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // 19 characters for date and time to the second, a point and 7 decimals make 27.
            size = 27;
            digits = 7;
            buffer = QByteArray(reinterpret_cast<const char *>(&ts), sizeof(ts));
            break;
        }
        default: {
            // Text goes as varchar: the contract's columns are single-byte
            // text, and an nvarchar value would make the server convert them.
            const QString s = v.toString();
            cType = SQL_C_WCHAR;
            sqlType = SQL_VARCHAR;
            // An empty text is declared one character wide, while its indicator below still says 0
            // bytes.
            size = SQLULEN(qMax<qsizetype>(1, s.size()));
            buffer = utf16(s);
            break;
        }
        }
        m_buffers.push_back(buffer);
        // The address must come from the stored copy, since the local buffer ends with this round
        // of the loop.
        QByteArray &stored = m_buffers.back();
        // For text the terminator is left out: "abc" takes 8 bytes in the buffer and is announced
        // as 6. For a null the buffer's content is ignored, but the type chosen above still goes
        // along.
        indicator = null ? SQL_NULL_DATA : (cType == SQL_C_WCHAR ? SQLLEN(stored.size() - 2) : SQLLEN(stored.size()));
        const SQLRETURN r = SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                             stored.data(), SQLLEN(stored.size()), &indicator);
        if (!SQL_SUCCEEDED(r)) {
            setError(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
    }
    const QByteArray text = utf16(sql);
    const SQLRETURN r = SQLExecDirectW(m_stmt, reinterpret_cast<SQLWCHAR *>(const_cast<char *>(text.constData())), SQL_NTS);
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that matched no row, so it is not an
    // error here.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        setError(SQL_HANDLE_STMT, m_stmt);
        return false;
    }
    return describe();
}

// Has to run once for each new result. A result without columns, such as a bare row count, is a
// success that leaves m_columns empty; skipToRows() depends on that.
bool OdbcStatement::describe()
{
    m_columns.clear();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &count))) {
        setError(SQL_HANDLE_STMT, m_stmt);
        return false;
    }
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(m_stmt, c, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size,
                                           &digits, &nullable))) {
            setError(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        Column column;
        // Up to the terminating NUL: the SQLite driver counts the length in
        // UTF-8 bytes, not characters.
        qsizetype chars = 0;
        const qsizetype limit = qBound<qsizetype>(0, qsizetype(nameLength), qsizetype(std::size(name)) - 1);
        while (chars < limit && name[chars])
            ++chars;
        column.name = fromUtf16(name, chars);
        column.sqlType = type;
        m_columns.append(column);
    }
    return true;
}

// Does nothing when the current result already has columns, so calling it again skips no rows.
// False can mean the end of the results or an error; only an error passes through setError().
bool OdbcStatement::skipToRows()
{
    while (m_columns.isEmpty()) {
        const SQLRETURN r = SQLMoreResults(m_stmt);
        if (r == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(r)) {
            setError(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        if (!describe())
            return false;
    }
    return true;
}

// No columns are bound, so this only moves to the next row; value() then gets the data from the
// driver.
bool OdbcStatement::fetch()
{
    const SQLRETURN r = SQLFetch(m_stmt);
    if (r == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(r)) {
        setError(SQL_HANDLE_STMT, m_stmt);
        return false;
    }
    return true;
}

// column counts from 0, ODBC from 1. A database NULL and a failed read both give an invalid
// QVariant, but only the failure sets the error. Types without a case of their own, such as
// decimal, come back as text.
QVariant OdbcStatement::value(int column)
{
    const SQLUSMALLINT c = SQLUSMALLINT(column + 1);
    SQLLEN indicator = 0;
    switch (m_columns.value(column).sqlType) {
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: {
        SQLBIGINT n = 0;
        if (!SQL_SUCCEEDED(SQLGetData(m_stmt, c, SQL_C_SBIGINT, &n, sizeof(n), &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qint64(n));
    }
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: {
        double d = 0;
        if (!SQL_SUCCEEDED(SQLGetData(m_stmt, c, SQL_C_DOUBLE, &d, sizeof(d), &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(d);
    }
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_DATE: {
        SQL_TIMESTAMP_STRUCT ts = {};
        if (!SQL_SUCCEEDED(SQLGetData(m_stmt, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &indicator)))
            break;
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        // The fields are taken as they stand and labelled UTC, so 08:30 in the database stays
        // 08:30 whatever the local time zone. Parts smaller than a millisecond are dropped.
        return QVariant(QDateTime(QDate(ts.year, ts.month, ts.day),
                                  QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u)), Qt::UTC));
    }
    break;
    default: {
        // Text (and anything else) as UTF-16, in pieces when it is long.
        QString text;
        SQLWCHAR buffer[2048];
        // Each call returns the next piece, and the indicator gives the bytes that were left
        // before it. A text of 5000 characters arrives as 2047, 2047 and 906, the last with
        // SQL_SUCCESS; the earlier pieces report truncation and keep the loop going.
        for (;;) {
            const SQLRETURN r = SQLGetData(m_stmt, c, SQL_C_WCHAR, buffer, sizeof(buffer), &indicator);
            if (r == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(r)) {
                setError(SQL_HANDLE_STMT, m_stmt);
                return QVariant();
            }
            if (indicator == SQL_NULL_DATA)
                return QVariant();
            const qsizetype capacity = qsizetype(std::size(buffer)) - 1;
            // The indicator is in bytes, hence the halving. When it is unknown or larger than the
            // buffer, the buffer is full except for its terminator.
            const qsizetype got = indicator == SQL_NO_TOTAL || indicator / 2 > capacity ? capacity : indicator / 2;
            text += fromUtf16(buffer, got);
            if (r == SQL_SUCCESS)
                break;
        }
        return QVariant(text);
    }
    }
    // Reached when the read of a number or a date failed; the text branch reports its own errors.
    setError(SQL_HANDLE_STMT, m_stmt);
    return QVariant();
}

// Reads through all remaining results, so no rows can be fetched afterwards. With counts of 3 from
// a trigger and then 1 from the statement the answer is 1. It is -1 when no count was reported or
// a later result failed.
qint64 OdbcStatement::rowsAffected()
{
    SQLLEN count = -1;
    SQLRowCount(m_stmt, &count);
    // Later results of the same statement (its own count after a trigger's).
    for (;;) {
        const SQLRETURN r = SQLMoreResults(m_stmt);
        if (r == SQL_NO_DATA)
            break;
        // An error the server raises after the first result shows up only here, although execute()
        // returned true.
        if (!SQL_SUCCEEDED(r)) {
            setError(SQL_HANDLE_STMT, m_stmt);
            return -1;
        }
        // A result without a count reports -1 and must not replace a count already found.
        SQLLEN next = -1;
        if (SQL_SUCCEEDED(SQLRowCount(m_stmt, &next)) && next >= 0)
            count = next;
    }
    return qint64(count);
}
