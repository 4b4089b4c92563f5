#include "DataSet.h"

#include "AppError.h"
#include "Connection.h"
#include "OdbcStatement.h"
#include "WaitCursor.h"
#include "SqlTexts.h"
#include "funclib.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>
#include <cstdio>
#include <limits>
#include <string>

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::WideString: return QStringLiteral("WideString");
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Bcd: return QStringLiteral("BCD");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

// Column values of all rows, stored compactly: whole numbers as 64-bit
// integers, reals as doubles, everything else as UTF-8 text in one buffer.
struct DataSet::Column
{
    enum Storage { Int, Real, Text } storage = Text;
    // Whole numbers take four bytes each until one needs more; from then on
    // the column holds eight-byte numbers.
    std::vector<qint32> narrow;
    std::vector<qint64> ints; // once wide
    bool wide = false;
    qint64 intAt(size_t row) const { return wide ? ints[row] : qint64(narrow[row]); }
    static bool fitsNarrow(qint64 v)
    {
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    }
    void widen()
    {
        if (wide)
            return;
        ints.reserve(narrow.capacity());
        ints.assign(narrow.begin(), narrow.end());
        std::vector<qint32>().swap(narrow);
        wide = true;
    }
    void appendInt(qint64 v)
    {
        if (!wide && !fitsNarrow(v))
            widen();
        if (wide)
            ints.push_back(v);
        else
            narrow.push_back(qint32(v));
    }
    void setInt(size_t row, qint64 v)
    {
        if (!wide && !fitsNarrow(v))
            widen();
        if (wide)
            ints[row] = v;
        else
            narrow[row] = qint32(v);
    }
    std::vector<double> reals;
    std::string text;
    std::vector<quint32> offsets{0};
    std::vector<bool> nulls;
    // Date-time columns: each text parsed once when read, as milliseconds of
    // the UTC-carried wall clock; kNoStamp where the text does not parse, so
    // reading it raises the conversion error then.
    static constexpr qint64 kNoStamp = std::numeric_limits<qint64>::min();
    std::vector<qint64> stamps;
    static qint64 stampOf(const QString &text)
    {
        QDateTime parsed;
        return TryStrToDateTime(text, &parsed) ? parsed.toMSecsSinceEpoch() : kNoStamp;
    }

    void reserve(size_t rows)
    {
        nulls.reserve(rows);
        if (storage == Int)
            narrow.reserve(rows);
        else if (storage == Real)
            reals.reserve(rows);
        else
            offsets.reserve(rows + 1);
    }
    void appendText(const char *data, size_t bytes)
    {
        text.append(data, bytes);
        offsets.push_back(quint32(text.size()));
    }
    void appendNull()
    {
        nulls.push_back(true);
        if (storage == Int)
            appendInt(0);
        else if (storage == Real)
            reals.push_back(0);
        else
            offsets.push_back(quint32(text.size()));
    }
    QString textAt(int row) const
    {
        const quint32 b = offsets[size_t(row)], e = offsets[size_t(row) + 1];
        if (b == e && !stamps.empty() && stamps[size_t(row)] != kNoStamp)
            return storageText(stamps[size_t(row)]);
        return QString::fromUtf8(text.data() + b, qsizetype(e - b));
    }

    // "yyyy-MM-dd HH:mm:ss" of a stamp: the one text that gives it in that form.
    static QString storageText(qint64 stamp)
    {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.date().year(),
                                    t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                                    t.time().second());
        return QString::fromLatin1(buf, n);
    }
    static bool inStorageForm(const char *p, quint32 n)
    {
        if (n != 19)
            return false;
        for (quint32 i = 0; i < n; ++i) {
            const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
            if (want == '0' ? (p[i] < '0' || p[i] > '9') : p[i] != want)
                return false;
        }
        return true;
    }
    // Texts in the storage form are not kept where their stamp gives them
    // back (an empty text never parses, so an empty span with a stamp means
    // this): most of a date-time column's bytes.
    void dropStorageTexts()
    {
        std::string kept;
        quint32 from = offsets[0];
        for (size_t r = 0; r + 1 < offsets.size(); ++r) {
            const quint32 b = from, e = offsets[r + 1];
            from = e;
            if (!(stamps[r] != kNoStamp && inStorageForm(text.data() + b, e - b)))
                kept.append(text, b, e - b);
            offsets[r + 1] = quint32(kept.size());
        }
        kept.shrink_to_fit();
        text.swap(kept);
    }
};

struct DataSet::Rows
{
    std::vector<std::unique_ptr<Column>> columns;
    int count = 0;
    bool keyAscending = false;
    bool keyIndexed = false;
    std::vector<int> keyOrder;
};

namespace {

bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::AutoInc
        || t == FieldType::LargeInt || t == FieldType::Boolean;
}

DataSet::Column::Storage storageFor(FieldType t)
{
    if (isIntegerType(t))
        return DataSet::Column::Int;
    if (t == FieldType::Float)
        return DataSet::Column::Real;
    return DataSet::Column::Text;
}

// The type a SQLite column's declared type stands for; Unknown when the
// column has no declared type (an expression).
FieldType sqliteDeclaredType(const char *decl)
{
    if (!decl || !*decl)
        return FieldType::Unknown;
    const QString t = QString::fromUtf8(decl).toUpper();
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (t.contains(QLatin1String("BIT")) || t.contains(QLatin1String("BOOL")))
        return FieldType::Boolean;
    // SQLite's affinity rules, in their order.
    if (t.contains(QLatin1String("INT"))) {
        if (t.contains(QLatin1String("SMALLINT")) || t.contains(QLatin1String("TINYINT")))
            return FieldType::SmallInt;
        if (t.contains(QLatin1String("BIGINT")))
            return FieldType::LargeInt;
        return FieldType::Integer;
    }
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"))) {
        if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("CHARACTER")))
            return FieldType::FixedChar;
        return FieldType::String;
    }
    if (t.contains(QLatin1String("BLOB")))
        return FieldType::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return FieldType::Float;
    return FieldType::Bcd; // NUMERIC affinity: DECIMAL(19,2), NUMERIC, ...
}

// The type an ODBC SQL type code stands for.
FieldType odbcType(int sqlType)
{
    switch (sqlType) {
    case 1: return FieldType::FixedChar;                       // SQL_CHAR
    case 12: case -1: return FieldType::String;                // SQL_VARCHAR, SQL_LONGVARCHAR
    case -8: case -9: case -10: return FieldType::WideString;  // SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR
    case 4: return FieldType::Integer;
    case 5: case -6: return FieldType::SmallInt;               // SQL_SMALLINT, SQL_TINYINT
    case -5: return FieldType::LargeInt;
    case -7: return FieldType::Boolean;                        // SQL_BIT
    case 2: case 3: return FieldType::Bcd;                     // SQL_NUMERIC, SQL_DECIMAL
    case 6: case 7: case 8: return FieldType::Float;
    case 9: case 10: case 11: case 91: case 92: case 93: return FieldType::DateTime;
    case -2: case -3: case -4: return FieldType::Blob;
    default: return FieldType::Unknown;
    }
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString;
}

// Whether a column of type actual can fill a field of type expected.
// SQLite keeps dates and decimals as text, so it is allowed more.
bool compatible(FieldType expected, FieldType actual, SqlDialect dialect)
{
    const bool sqlite = dialect == SqlDialect::SQLite;
    switch (expected) {
    case FieldType::String:
    case FieldType::FixedChar:
        if (actual == FieldType::WideString)
            return sqlite;
        return actual == FieldType::String || actual == FieldType::FixedChar;
    case FieldType::WideString:
        return isTextType(actual);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return actual == FieldType::SmallInt || actual == FieldType::Integer || actual == FieldType::AutoInc
            || actual == FieldType::LargeInt;
    case FieldType::Boolean:
        return actual == FieldType::Boolean || (sqlite && isIntegerType(actual));
    case FieldType::Float:
    case FieldType::Bcd:
        return actual == FieldType::Float || actual == FieldType::Bcd || isIntegerType(actual);
    case FieldType::DateTime:
        return actual == FieldType::DateTime || (sqlite && isTextType(actual));
    case FieldType::Blob:
        return actual == FieldType::Blob;
    case FieldType::Unknown:
        return true;
    }
    return false;
}

// The database's or driver's own text, without Qt's words around it.
QString clientText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

QString bareName(const QString &param)
{
    return param.startsWith(QLatin1Char('@')) ? param.mid(1) : param;
}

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

DataSet::DataSet(Connection *connection, const QString &name, DataSetSource source,
                 QVector<FieldDef> fields, QVector<ParamDef> params, QObject *parent)
    : QObject(parent), m_connection(connection), m_name(name), m_source(std::move(source)),
      m_fields(std::move(fields)), m_params(std::move(params)), m_paramValues(m_params.size())
{
    setObjectName(name);
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);
    for (const FieldDef &f : std::as_const(m_fields))
        m_exactIndex.insert(f.name, m_fieldIndex.value(f.name.toLower()));
}

DataSet::~DataSet() = default;

void DataSet::setParam(const QString &name, const QVariant &value)
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0
            || bareName(m_params[i].name).compare(bareName(name), Qt::CaseInsensitive) == 0) {
            m_paramValues[i] = value;
            return;
        }
    }
    throw AppError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QVariant DataSet::param(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (bareName(m_params[i].name).compare(bareName(name), Qt::CaseInsensitive) == 0)
            return m_paramValues[i];
    }
    throw AppError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void DataSet::addObserver(DataSetObserver *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void DataSet::removeObserver(DataSetObserver *observer)
{
    m_observers.removeAll(observer);
}

void DataSet::open()
{
    if (m_active)
        return;
    std::shared_ptr<Rows> rows = fetchRows();
    install(std::move(*rows));
    const auto observers = m_observers;
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            o->dataSetOpened(this);
    }
}

void DataSet::close()
{
    if (!m_active)
        return;
    const auto observers = m_observers;
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            o->dataSetClosing(this);
    }
    m_active = false;
    m_editing = false;
    m_pending.clear();
    m_columns.clear();
    m_rowCount = 0;
    m_cursor = -1;
    m_keyIndexed = false;
    m_keyAscending = false;
    m_keyOrder.clear();
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            o->dataSetClosed(this);
    }
}

std::unique_ptr<DataSet> DataSet::cloneOn(Connection *connection) const
{
    auto copy = std::make_unique<DataSet>(connection, m_name, m_source, m_fields, m_params);
    copy->m_paramValues = m_paramValues;
    return copy;
}

void DataSet::install(Rows &&rows)
{
    m_columns = std::move(rows.columns);
    m_rowCount = rows.count;
    m_keyAscending = rows.keyAscending;
    m_keyIndexed = rows.keyIndexed;
    m_keyOrder = std::move(rows.keyOrder);
    m_active = true;
    m_editing = false;
    m_pending.clear();
    m_cursor = m_rowCount > 0 ? 0 : -1;
}

void DataSet::adoptRows(std::shared_ptr<Rows> rows)
{
    close();
    install(std::move(*rows));
    const auto observers = m_observers;
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            o->dataSetOpened(this);
    }
}

std::shared_ptr<DataSet::Rows> DataSet::fetchRows()
{
    m_connection->ensureOpen();
    m_connection->checkDatabaseFile();
    const SqlDialect dialect = m_connection->dialect();
    QSqlDatabase db = m_connection->database();
    WaitCursor wait;
    // The user reads the error with a normal pointer.
    auto fail = [&](const QString &message) {
        wait.release();
        m_connection->raiseError(message);
    };

    QString sql;
    // Placeholder name (lower case, without "@") -> parameter index.
    QHash<QString, int> binds;
    for (int i = 0; i < m_params.size(); ++i) {
        if (!m_params[i].isResult)
            binds.insert(bareName(m_params[i].name).toLower(), i);
    }

    if (m_source.kind == DataSetSource::Query) {
        sql = dialect == SqlDialect::SqlServer ? m_source.sqlServerText : m_source.sqliteText;
    } else if (dialect == SqlDialect::SqlServer) {
        QStringList args;
        for (const ParamDef &p : m_params) {
            if (!p.isResult)
                args << QStringLiteral("%1 = :%2").arg(p.name, bareName(p.name).toLower());
        }
        sql = QStringLiteral("EXEC %1 %2").arg(m_source.procedureName, args.join(QStringLiteral(", ")));
    } else {
        // SQLite has no procedures: their bodies are kept in the database.
        const QString procName = m_source.procedureName.section(QLatin1Char('.'), -1);
        QSqlQuery lookup(db);
        lookup.setForwardOnly(true);
        lookup.prepare(QStringLiteral("SELECT Body FROM StoredProcedures WHERE lower(Name) = lower(?)"));
        lookup.addBindValue(procName);
        if (!lookup.exec())
            fail(clientText(lookup.lastError()));
        if (!lookup.next())
            fail(QStringLiteral("Could not find stored procedure '%1'.").arg(procName));
        static const QRegularExpression at(QStringLiteral("@(\\w+)"));
        sql = lookup.value(0).toString();
        QString rewritten;
        qsizetype last = 0;
        auto it = at.globalMatch(sql);
        while (it.hasNext()) {
            const auto m = it.next();
            rewritten += QStringView(sql).mid(last, m.capturedStart(0) - last);
            rewritten += QLatin1Char(':') + m.captured(1).toLower();
            last = m.capturedEnd(0);
        }
        rewritten += QStringView(sql).mid(last);
        sql = rewritten;
    }

    // Bind each placeholder of the text, spelled as it stands there, to the
    // parameter of that name without regard to case.
    QVector<QPair<QString, QVariant>> bindings;
    static const QRegularExpression placeholder(QStringLiteral(":(\\w+)"));
    for (auto it = placeholder.globalMatch(sql); it.hasNext();) {
        const QString spelled = it.next().captured(1);
        const int index = binds.value(spelled.toLower(), -1);
        bool seen = false;
        for (const auto &b : bindings)
            seen = seen || b.first == spelled;
        if (index < 0 || seen)
            continue;
        const ParamDef &p = m_params[index];
        QVariant v = m_paramValues[index];
        if (!v.isValid() || v.isNull()) {
            v = QVariant(p.type == FieldType::DateTime && dialect == SqlDialect::SqlServer
                             ? QMetaType::fromType<QDateTime>()
                             : (p.type == FieldType::DateTime ? QMetaType::fromType<QString>()
                                                              : QMetaType::fromType<int>()));
        } else if (p.type == FieldType::DateTime && dialect != SqlDialect::SqlServer) {
            v = DateTimeToStorageText(v.toDateTime());
        } else if (p.type == FieldType::Boolean) {
            v = dialect == SqlDialect::SqlServer ? QVariant(v.toBool()) : QVariant(v.toBool() ? 1 : 0);
        }
        bindings.append({spelled, v});
    }

    std::vector<std::unique_ptr<Column>> columns;
    columns.reserve(size_t(m_fields.size()));
    for (const FieldDef &f : m_fields) {
        auto c = std::make_unique<Column>();
        c->storage = storageFor(f.type);
        columns.push_back(std::move(c));
    }
    auto mismatch = [&](int f, FieldType actual) {
        return AppError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                            .arg(m_name, m_fields[f].name, fieldTypeName(m_fields[f].type), fieldTypeName(actual)));
    };
    auto notFound = [&](int f) {
        return AppError(QStringLiteral("%1: Field '%2' not found").arg(m_name, m_fields[f].name));
    };

    sqlite3 *native = nullptr;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            native = *static_cast<sqlite3 *const *>(h.constData());
    }
    auto rows = std::make_shared<Rows>();
    if (native)
        rows->count = fetchNative(native, sql, bindings, columns, fail, mismatch, notFound);
    else
        rows->count = fetchOdbc(db, dialect, sql, bindings, columns, fail, mismatch, notFound);

    // The per-row conversions are done here, where the rows are read, so
    // taking them over costs little: date-time texts parsed, keys indexed.
    for (int f = 0; f < m_fields.size(); ++f) {
        Column &c = *columns[size_t(f)];
        const bool dateTime = m_fields[f].type == FieldType::DateTime
            || m_source.dateTimeTexts.contains(m_fields[f].name, Qt::CaseInsensitive);
        if (!dateTime || c.storage != Column::Text)
            continue;
        c.stamps.assign(size_t(rows->count), Column::kNoStamp);
        for (int r = 0; r < rows->count; ++r) {
            if (!c.nulls[size_t(r)])
                c.stamps[size_t(r)] = Column::stampOf(c.textAt(r));
        }
        c.dropStorageTexts();
    }
    const int keyCol = m_source.keyField.isEmpty() ? -1 : fieldIndex(m_source.keyField);
    if (keyCol >= 0 && columns[size_t(keyCol)]->storage == Column::Int) {
        const Column &k = *columns[size_t(keyCol)];
        bool ascending = true;
        for (int r = 0; r < rows->count && ascending; ++r)
            ascending = !k.nulls[size_t(r)] && (r == 0 || k.intAt(size_t(r - 1)) < k.intAt(size_t(r)));
        rows->keyAscending = ascending;
        if (!ascending) {
            rows->keyOrder.reserve(size_t(rows->count));
            for (int r = 0; r < rows->count; ++r) {
                if (!k.nulls[size_t(r)])
                    rows->keyOrder.push_back(r);
            }
            std::stable_sort(rows->keyOrder.begin(), rows->keyOrder.end(),
                             [&k](int a, int b) { return k.intAt(size_t(a)) < k.intAt(size_t(b)); });
        }
        rows->keyIndexed = true;
    }
    rows->columns = std::move(columns);
    return rows;
}

// SQLite straight through its own interface: the rows go from the statement
// into the column buffers without a QVariant per value.
template <typename Fail, typename Mismatch, typename NotFound>
int DataSet::fetchNative(sqlite3 *db, const QString &sql, const QVector<QPair<QString, QVariant>> &bindings,
                         std::vector<std::unique_ptr<Column>> &columns, Fail &fail, Mismatch &mismatch, NotFound &notFound)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8Sql = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8Sql.constData(), int(utf8Sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    struct Finalize
    {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    if (!stmt) // an empty statement
        fail(QStringLiteral("No statement to execute"));

    for (const auto &b : bindings) {
        const int index = sqlite3_bind_parameter_index(stmt, (QLatin1Char(':') + b.first).toUtf8().constData());
        if (index == 0)
            continue;
        const QVariant &v = b.second;
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, index);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
        else {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }

    const int count = sqlite3_column_count(stmt);
    QVector<int> source(m_fields.size(), -1);
    for (int f = 0; f < m_fields.size(); ++f) {
        for (int c = 0; c < count; ++c) {
            if (QString::fromUtf8(sqlite3_column_name(stmt, c)).compare(m_fields[f].name, Qt::CaseInsensitive) == 0) {
                source[f] = c;
                break;
            }
        }
        if (source[f] < 0)
            throw notFound(f);
        const FieldType actual = sqliteDeclaredType(sqlite3_column_decltype(stmt, source[f]));
        if (actual != FieldType::Unknown && !compatible(m_fields[f].type, actual, SqlDialect::SQLite))
            throw mismatch(f, actual);
    }

    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int f = 0; f < m_fields.size(); ++f) {
            Column &c = *columns[size_t(f)];
            const int col = source[f];
            const int type = sqlite3_column_type(stmt, col);
            if (type == SQLITE_NULL) {
                c.appendNull();
                continue;
            }
            bool ok = true;
            switch (c.storage) {
            case Column::Int:
                if (type == SQLITE_INTEGER) {
                    c.appendInt(sqlite3_column_int64(stmt, col));
                } else {
                    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col))).trimmed();
                    qint64 n = s.toLongLong(&ok);
                    if (!ok && m_fields[f].type == FieldType::Boolean) {
                        ok = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
                        n = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                    }
                    c.appendInt(n);
                }
                break;
            case Column::Real:
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    c.reals.push_back(sqlite3_column_double(stmt, col));
                else
                    c.reals.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col))).toDouble(&ok));
                break;
            case Column::Text: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
                const int bytes = sqlite3_column_bytes(stmt, col);
                if (m_fields[f].type == FieldType::Bcd && type == SQLITE_TEXT)
                    QByteArray::fromRawData(text, bytes).toDouble(&ok);
                c.appendText(text, size_t(bytes));
                break;
            }
            }
            c.nulls.push_back(false);
            // A value that does not convert is a type mismatch, whether the
            // column is declared or an expression.
            if (!ok)
                throw mismatch(f, FieldType::String);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return rows;
}

// ODBC (SQL Server, or SQLite through its ODBC driver), straight through the
// ODBC API: one direct, forward-only execution per open.
template <typename Fail, typename Mismatch, typename NotFound>
int DataSet::fetchOdbc(QSqlDatabase &db, SqlDialect dialect, const QString &sql,
                     const QVector<QPair<QString, QVariant>> &bindings,
                     std::vector<std::unique_ptr<Column>> &columns, Fail &fail, Mismatch &mismatch, NotFound &notFound)
{
    QStringList names;
    const QString text = OdbcStatement::positional(sql, &names);
    QVector<QVariant> values;
    for (const QString &n : names) {
        QVariant v;
        for (const auto &b : bindings) {
            if (b.first == n)
                v = b.second;
        }
        values.append(v);
    }
    OdbcStatement q(db);
    if (!q.execute(text, values))
        fail(q.lastError());
    // A procedure without SET NOCOUNT ON reports row counts before its rows:
    // the rows are the first result that has columns.
    if (!q.skipToRows() && !q.lastError().isEmpty())
        fail(q.lastError());

    QVector<int> source(m_fields.size(), -1);
    for (int f = 0; f < m_fields.size(); ++f) {
        for (int c = 0; c < q.columnCount(); ++c) {
            if (q.columnName(c).compare(m_fields[f].name, Qt::CaseInsensitive) == 0) {
                source[f] = c;
                break;
            }
        }
        if (source[f] < 0)
            throw notFound(f);
        const FieldType actual = odbcType(q.columnSqlType(source[f]));
        // SQLite through ODBC reports expressions as text: their values decide.
        if (actual == FieldType::Unknown
            || (dialect == SqlDialect::SQLite && isTextType(actual) && !isTextType(m_fields[f].type)))
            continue;
        if (!compatible(m_fields[f].type, actual, dialect))
            throw mismatch(f, actual);
    }
    // ODBC hands out the values of a row left to right, each once.
    QVector<int> order(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        order[f] = f;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return source[a] < source[b]; });

    int rows = 0;
    QVector<QVariant> row(q.columnCount());
    while (q.fetch()) {
        int last = -1;
        for (int f : order) {
            if (source[f] != last) {
                row[source[f]] = q.value(source[f]);
                last = source[f];
            }
        }
        for (int f = 0; f < m_fields.size(); ++f) {
            Column &c = *columns[size_t(f)];
            const QVariant v = row[source[f]];
            if (v.isNull()) {
                c.appendNull();
                continue;
            }
            bool ok = true;
            switch (c.storage) {
            case Column::Int: {
                qint64 n;
                if (v.typeId() == QMetaType::Bool)
                    n = v.toBool() ? 1 : 0;
                else
                    n = v.toLongLong(&ok);
                if (!ok && m_fields[f].type == FieldType::Boolean) {
                    const QString s = v.toString().trimmed().toLower();
                    ok = s == QLatin1String("true") || s == QLatin1String("false");
                    n = s == QLatin1String("true");
                }
                c.appendInt(n);
                break;
            }
            case Column::Real:
                c.reals.push_back(v.toDouble(&ok));
                break;
            case Column::Text: {
                QString s;
                if (v.typeId() == QMetaType::QDateTime) {
                    const QDateTime dt = v.toDateTime();
                    s = dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                     : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                } else {
                    s = v.toString();
                    if (m_fields[f].type == FieldType::Bcd)
                        v.toDouble(&ok);
                }
                const QByteArray utf8 = s.toUtf8();
                c.appendText(utf8.constData(), size_t(utf8.size()));
                break;
            }
            }
            c.nulls.push_back(false);
            if (!ok)
                throw mismatch(f, FieldType::String);
        }
        ++rows;
    }
    if (!q.lastError().isEmpty())
        fail(q.lastError());
    return rows;
}

int DataSet::recordCount() const
{
    return m_rowCount;
}

void DataSet::first()
{
    m_cursor = m_rowCount > 0 ? 0 : -1;
}

void DataSet::next()
{
    if (m_cursor >= 0 && m_cursor < m_rowCount)
        ++m_cursor;
}

bool DataSet::eof() const
{
    return m_cursor < 0 || m_cursor >= m_rowCount;
}

void DataSet::setRecNo(int row)
{
    if (row >= 0 && row < m_rowCount)
        m_cursor = row;
}

int DataSet::fieldIndex(const QString &name) const
{
    // Callers mostly spell a name as declared: no lower-cased copy then.
    const auto exact = m_exactIndex.constFind(name);
    if (exact != m_exactIndex.constEnd())
        return exact.value();
    return m_fieldIndex.value(name.toLower(), -1);
}

void DataSet::fieldNotFound(const QString &field) const
{
    throw AppError(QStringLiteral("%1: Field '%2' not found").arg(m_name, field));
}

int DataSet::requireField(const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        fieldNotFound(field);
    return i;
}

bool DataSet::rawIsNull(int row, int column) const
{
    if (!m_active || row < 0 || row >= m_rowCount)
        return true;
    if (m_editing && row == m_cursor && m_pending.contains(column))
        return m_pending.value(column).isNull();
    return m_columns[size_t(column)]->nulls[size_t(row)];
}

QString DataSet::rawText(int row, int column) const
{
    if (rawIsNull(row, column))
        return QString();
    if (m_editing && row == m_cursor && m_pending.contains(column))
        return m_pending.value(column).toString();
    const Column &c = *m_columns[size_t(column)];
    switch (c.storage) {
    case Column::Int:
        if (m_fields[column].type == FieldType::Boolean)
            return c.intAt(size_t(row)) ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(c.intAt(size_t(row)));
    case Column::Real:
        return QString::number(c.reals[size_t(row)], 'g', 15);
    case Column::Text:
        return c.textAt(row);
    }
    return QString();
}

qint64 DataSet::rawInteger(int row, int column) const
{
    if (rawIsNull(row, column))
        return 0;
    const Column &c = *m_columns[size_t(column)];
    if (!(m_editing && row == m_cursor && m_pending.contains(column))) {
        if (c.storage == Column::Int)
            return c.intAt(size_t(row));
        if (c.storage == Column::Real)
            return qint64(c.reals[size_t(row)]);
    }
    return StrToInt(rawText(row, column));
}

double DataSet::rawFloat(int row, int column) const
{
    if (rawIsNull(row, column))
        return 0;
    const Column &c = *m_columns[size_t(column)];
    if (!(m_editing && row == m_cursor && m_pending.contains(column))) {
        if (c.storage == Column::Int)
            return double(c.intAt(size_t(row)));
        if (c.storage == Column::Real)
            return c.reals[size_t(row)];
    }
    const QString s = rawText(row, column);
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(elided(s)));
    return d;
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    const int row = findRow(field, value);
    if (row < 0)
        return false;
    m_cursor = row;
    return true;
}

std::vector<int> DataSet::rowsOverlapping(int startColumn, int endColumn, const QDateTime &from,
                                          const QDateTime &to) const
{
    std::vector<int> result;
    if (!m_active || m_rowCount == 0)
        return result;
    const bool columnsOk = startColumn >= 0 && startColumn < columnCount() && endColumn >= 0
        && endColumn < columnCount();
    const Column *sc = columnsOk ? m_columns[size_t(startColumn)].get() : nullptr;
    const Column *ec = columnsOk ? m_columns[size_t(endColumn)].get() : nullptr;
    if (!sc || !ec || sc->stamps.empty() || ec->stamps.empty()) {
        // Nothing parsed to judge by: every row is a candidate.
        result.resize(size_t(m_rowCount));
        for (int r = 0; r < m_rowCount; ++r)
            result[size_t(r)] = r;
        return result;
    }
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    // A null reads as day zero.
    const qint64 nullMs = wallClock(dayZero()).toMSecsSinceEpoch();
    const bool pendingTimes = m_editing
        && (m_pending.contains(startColumn) || m_pending.contains(endColumn));
    for (int r = 0; r < m_rowCount; ++r) {
        const size_t i = size_t(r);
        const qint64 start = sc->nulls[i] ? nullMs : sc->stamps[i];
        const qint64 end = ec->nulls[i] ? nullMs : ec->stamps[i];
        // A text that does not parse, or a value being edited, is judged by
        // whoever reads the row, so the conversion error comes where it did.
        if (start == Column::kNoStamp || end == Column::kNoStamp || (pendingTimes && r == m_cursor)
            || (!(end < fromMs) && start < toMs))
            result.push_back(r);
    }
    return result;
}

int DataSet::findRow(const QString &field, const QVariant &value) const
{
    if (!m_active)
        return -1;
    const int col = requireField(field);
    const Column &c = *m_columns[size_t(col)];
    if (c.storage == Column::Int) {
        bool ok = false;
        const qint64 key = value.toLongLong(&ok);
        if (!ok)
            return -1;
        if (m_keyIndexed && col == fieldIndex(m_source.keyField)) {
            if (m_keyAscending) {
                auto find = [key](const auto &v) {
                    const auto it = std::lower_bound(v.begin(), v.end(), key);
                    return it != v.end() && *it == key ? int(it - v.begin()) : -1;
                };
                return c.wide ? find(c.ints) : find(c.narrow);
            }
            const auto it = std::lower_bound(m_keyOrder.begin(), m_keyOrder.end(), key,
                                             [&c](int row, qint64 k) { return c.intAt(size_t(row)) < k; });
            return it != m_keyOrder.end() && c.intAt(size_t(*it)) == key ? *it : -1;
        }
        for (int r = 0; r < m_rowCount; ++r) {
            if (!c.nulls[size_t(r)] && c.intAt(size_t(r)) == key)
                return r;
        }
        return -1;
    }
    const QString key = value.toString();
    for (int r = 0; r < m_rowCount; ++r) {
        if (!c.nulls[size_t(r)] && rawText(r, col) == key)
            return r;
    }
    return -1;
}

void DataSet::edit()
{
    if (!m_active || eof())
        throw AppError(QStringLiteral("Could not put dataset in edit mode"));
    m_editing = true;
    m_pending.clear();
}

QVariant DataSet::normalized(int column, const QVariant &value) const
{
    QVariant v = value;
    if (v.typeId() == QMetaType::QDateTime)
        v = DateTimeToStorageText(v.toDateTime());
    const Column &c = *m_columns[size_t(column)];
    if (!v.isNull() && c.storage == Column::Int)
        v = qint64(StrToInt(v.toString()));
    else if (!v.isNull() && c.storage == Column::Text)
        v = v.toString();
    return v;
}

void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int col = requireField(field);
    if (!m_editing)
        throw AppError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    if (m_fields[col].readOnly)
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields[col].name));
    m_pending.insert(col, normalized(col, value));
}

void DataSet::cancel()
{
    m_editing = false;
    m_pending.clear();
}

void DataSet::post()
{
    if (!m_editing)
        return;
    const int row = m_cursor;
    // Only values that differ from the ones read are sent.
    QVector<int> changed;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const int col = it.key();
        const Column &c = *m_columns[size_t(col)];
        const bool wasNull = c.nulls[size_t(row)];
        const QVariant &nv = it.value();
        bool same;
        if (nv.isNull() || wasNull)
            same = nv.isNull() && wasNull;
        else if (c.storage == Column::Int)
            same = c.intAt(size_t(row)) == nv.toLongLong();
        else if (c.storage == Column::Real)
            same = c.reals[size_t(row)] == nv.toDouble();
        else
            same = c.textAt(row) == nv.toString();
        if (!same)
            changed.append(col);
    }
    std::sort(changed.begin(), changed.end());
    if (changed.isEmpty()) {
        cancel();
        return;
    }
    if (m_source.updateTable.isEmpty() || m_source.keyField.isEmpty())
        throw AppError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_name));
    const int keyCol = requireField(m_source.keyField);

    QVector<QVariant> values;
    for (int col : changed)
        values.append(m_pending.value(col));
    // The condition: what this set knows of the row, without the edit.
    QVector<int> whereCols;
    QVector<QVariant> whereValues;
    for (const QString &f : m_source.whereFields) {
        const int col = requireField(f);
        const Column &c = *m_columns[size_t(col)];
        whereCols.append(col);
        if (c.nulls[size_t(row)])
            whereValues.append(QVariant());
        else if (c.storage == Column::Int)
            whereValues.append(c.intAt(size_t(row)));
        else if (c.storage == Column::Real)
            whereValues.append(c.reals[size_t(row)]);
        else
            whereValues.append(c.textAt(row));
    }
    const QVariant key = rawInteger(row, keyCol);
    writeRow(key, changed, values, whereCols, whereValues);

    keepInCopy(row, changed, values);
    cancel();
    const auto observers = m_observers;
    for (DataSetObserver *o : observers) {
        if (m_observers.contains(o))
            o->dataSetPosted(this, row);
    }
}

void DataSet::updateByKey(const QVariant &key, const FieldValues &expected, const FieldValues &values)
{
    if (m_source.updateTable.isEmpty() || m_source.keyField.isEmpty())
        throw AppError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_name));
    const int keyCol = requireField(m_source.keyField);
    QVector<int> setCols;
    QVector<QVariant> setValues;
    for (const auto &v : values) {
        const int col = requireField(v.first);
        if (m_fields[col].readOnly)
            throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields[col].name));
        setCols.append(col);
        setValues.append(normalized(col, v.second));
    }
    if (setCols.isEmpty())
        return;
    QVector<int> whereCols;
    QVector<QVariant> whereValues;
    for (const auto &e : expected) {
        const int col = requireField(e.first);
        whereCols.append(col);
        whereValues.append(normalized(col, e.second));
    }
    const QVariant keyValue = normalized(keyCol, key);
    writeRow(keyValue, setCols, setValues, whereCols, whereValues);
    if (m_active && !m_editing) {
        const int row = findRow(m_source.keyField, keyValue);
        if (row >= 0)
            keepInCopy(row, setCols, setValues);
    }
}

void DataSet::writeRow(const QVariant &key, const QVector<int> &setColumns, const QVector<QVariant> &setValues,
                       const QVector<int> &whereColumns, const QVector<QVariant> &whereValues)
{
    const int keyCol = requireField(m_source.keyField);
    SqlTexts::ConditionalUpdate u;
    u.table = m_source.updateTable;
    u.keyColumn = m_fields[keyCol].name;
    for (int col : setColumns)
        u.setColumns << m_fields[col].name;
    QVector<QVariant> compared;
    for (int i = 0; i < whereColumns.size(); ++i) {
        if (whereValues[i].isNull()) {
            u.nullColumns << m_fields[whereColumns[i]].name;
        } else {
            u.compareColumns << m_fields[whereColumns[i]].name;
            compared.append(whereValues[i]);
        }
    }

    m_connection->ensureOpen();
    m_connection->checkDatabaseFile();
    const SqlDialect dialect = m_connection->dialect();
    const int timeout = m_connection->settings().writeTimeoutSeconds();
    const QString sql = dialect == SqlDialect::SqlServer
                            ? SqlTexts::conditionalUpdateSqlServer(u, m_connection->settings().busyTimeoutMs())
                            : SqlTexts::conditionalUpdateSqlite(u);
    auto typedNull = [this](int col) {
        return QVariant(m_columns[size_t(col)]->storage == Column::Int ? QMetaType::fromType<qint64>()
                                                                       : QMetaType::fromType<QString>());
    };
    QVector<QVariant> values;
    for (int i = 0; i < setColumns.size(); ++i)
        values.append(setValues[i].isNull() ? typedNull(setColumns[i]) : setValues[i]);
    values.append(key);
    for (const QVariant &v : compared)
        values.append(v);
    const QString which = QStringLiteral("%1: the row with %2 %3").arg(m_name, u.keyColumn, key.toString());
    qint64 affected;
    {
        WaitCursor wait;
        auto fail = [&](const QString &message, bool lockTimeout) {
            wait.release();
            // Someone else holds the row longer than a move waits: a
            // concurrent change like any other, not a failure of the database.
            if (lockTimeout) {
                throw ConflictError(QStringLiteral("%1 is held by another user's lock; the wait of %2 s ran out (%3); "
                                                   "nothing was stored")
                                        .arg(which, QString::number(m_connection->settings().busyTimeoutSeconds),
                                             elided(m_connection->scrub(message))),
                                    ConflictError::Kind::Locked);
            }
            m_connection->raiseError(message);
        };
        affected = executeWrite(m_connection->database(), dialect, sql, values, timeout, fail);
    }
    if (affected == 1) {
        const auto observers = m_observers;
        for (DataSetObserver *o : observers) {
            if (m_observers.contains(o))
                o->dataSetWritten(this);
        }
        return;
    }

    if (affected == 0) {
        // Changed under us, or gone? Asked on the same connection, so the
        // answer is about the same database the update just saw.
        m_connection->checkDatabaseFile();
        qint64 count = 0;
        {
            WaitCursor wait;
            auto fail = [&](const QString &message) {
                wait.release();
                m_connection->raiseError(message);
            };
            count = executeCount(m_connection->database(), SqlTexts::rowCountByKey(u.table, u.keyColumn), {key},
                                 timeout, fail);
        }
        if (count == 0)
            throw ConflictError(which + QStringLiteral(" was deleted by another user; nothing was stored"),
                                ConflictError::Kind::Deleted);
        if (!whereColumns.isEmpty()) {
            throw ConflictError(which + QStringLiteral(" was changed by another user since it was read; nothing was stored"));
        }
    }
    m_connection->raiseError(
        QStringLiteral("Update command updated [%1] instead of [1] record. The row may have been changed or deleted by another user.")
            .arg(affected));
}

void DataSet::keepInCopy(int row, const QVector<int> &columns, const QVector<QVariant> &values)
{
    if (!m_active || row < 0 || row >= m_rowCount)
        return;
    for (int i = 0; i < columns.size(); ++i) {
        Column &c = *m_columns[size_t(columns[i])];
        const QVariant &v = values[i];
        c.nulls[size_t(row)] = v.isNull();
        if (!c.stamps.empty()) {
            c.stamps[size_t(row)] = v.isNull() ? Column::kNoStamp : Column::stampOf(v.toString());
        }
        if (columns[i] == fieldIndex(m_source.keyField))
            m_keyIndexed = false;
        if (c.storage == Column::Int) {
            c.setInt(size_t(row), v.toLongLong());
        } else if (c.storage == Column::Real) {
            c.reals[size_t(row)] = v.toDouble();
        } else {
            // Rebuild the text buffer with the row's new value.
            const QByteArray utf8 = v.toString().toUtf8();
            const quint32 b = c.offsets[size_t(row)], e = c.offsets[size_t(row) + 1];
            const qint64 delta = qint64(utf8.size()) - qint64(e - b);
            c.text.replace(b, e - b, utf8.constData(), size_t(utf8.size()));
            for (size_t r = size_t(row) + 1; r < c.offsets.size(); ++r)
                c.offsets[r] = quint32(qint64(c.offsets[r]) + delta);
        }
    }
}

// DataRow

bool DataRow::isNull(const QString &field) const { return isNull(m_set->requireField(field)); }
QString DataRow::asString(const QString &field) const { return asString(m_set->requireField(field)); }
qint64 DataRow::asInteger(const QString &field) const { return asInteger(m_set->requireField(field)); }
double DataRow::asFloat(const QString &field) const { return asFloat(m_set->requireField(field)); }
QDateTime DataRow::asDateTime(const QString &field) const { return asDateTime(m_set->requireField(field)); }
QVariant DataRow::value(const QString &field) const { return value(m_set->requireField(field)); }

bool DataRow::isNull(int column) const { return m_set->rawIsNull(m_row, column); }
QString DataRow::asString(int column) const { return m_set->rawText(m_row, column); }
qint64 DataRow::asInteger(int column) const { return m_set->rawInteger(m_row, column); }
double DataRow::asFloat(int column) const { return m_set->rawFloat(m_row, column); }

QDateTime DataRow::asDateTime(int column) const
{
    if (isNull(column))
        return wallClock(dayZero());
    const DataSet::Column &c = *m_set->m_columns[size_t(column)];
    if (!c.stamps.empty() && !(m_set->m_editing && m_row == m_set->m_cursor && m_set->m_pending.contains(column))) {
        const qint64 parsed = c.stamps[size_t(m_row)];
        if (parsed != DataSet::Column::kNoStamp)
            return QDateTime::fromMSecsSinceEpoch(parsed, Qt::UTC);
    }
    // Not parsed when read: the conversion raises its error now, when the
    // value is asked for.
    return StrToDateTime(m_set->rawText(m_row, column));
}

QVariant DataRow::value(int column) const
{
    if (isNull(column))
        return QVariant();
    const DataSet::Column &c = *m_set->m_columns[size_t(column)];
    if (m_set->m_editing && m_row == m_set->m_cursor && m_set->m_pending.contains(column))
        return m_set->m_pending.value(column);
    switch (c.storage) {
    case DataSet::Column::Int:
        if (m_set->m_fields[column].type == FieldType::Boolean)
            return QVariant(c.intAt(size_t(m_row)) != 0);
        return QVariant(c.intAt(size_t(m_row)));
    case DataSet::Column::Real:
        return QVariant(c.reals[size_t(m_row)]);
    case DataSet::Column::Text:
        return QVariant(c.textAt(m_row));
    }
    return QVariant();
}
