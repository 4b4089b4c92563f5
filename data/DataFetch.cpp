/*
 * Runs one query and returns its rows as typed column buffers. The statement text is first put
 * into the form the dialect needs, then its placeholders are matched with the parameters, and one
 * of two readers fills the columns: SQLite's own interface where Qt exposes its handle, otherwise
 * ODBC. Both readers match fields to result columns by name, check declared types before the first
 * row and check values while reading. Only when all rows are in are date-times parsed and the key
 * indexed, since both work on complete columns.
 */
#include "data/DataFetch.h"

#include "core/AppError.h"
#include "core/funclib.h"
#include "data/BusyIndicator.h"
#include "data/Connection.h"
#include "data/OdbcStatement.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace DataFetch {

QString bareName(const QString &param)
{
    return param.startsWith(QLatin1Char('@')) ? param.mid(1) : param;
}

namespace {

using Columns = std::vector<std::unique_ptr<DataColumn>>;
using Bindings = QVector<QPair<QString, QVariant>>;

// The type a SQLite column's declared type stands for; Unknown when the
// column has no declared type (an expression).
FieldType sqliteDeclaredType(const char *decl)
{
    // Unknown makes fetchNative skip the check on the declared type, so only the values themselves
    // can fail.
    if (!decl || !*decl)
        return FieldType::Unknown;
    // The tests look for parts of the name, so their order decides: "DATETIME" is caught here,
    // before any other test sees it.
    const QString t = QString::fromUtf8(decl).toUpper();
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (t.contains(QLatin1String("BIT")) || t.contains(QLatin1String("BOOL")))
        return FieldType::Boolean;
    // SQLite's affinity rules, in their order.
    if (t.contains(QLatin1String("INT"))) {
        // "POINT" contains INT and so becomes Integer, just as "FLOATING POINT" does, because INT
        // is tested before FLOA.
        if (t.contains(QLatin1String("SMALLINT")) || t.contains(QLatin1String("TINYINT")))
            return FieldType::SmallInt;
        if (t.contains(QLatin1String("BIGINT")))
            return FieldType::LargeInt;
        return FieldType::Integer;
    }
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT"))) {
        // Only a name that begins with CHAR is fixed: "CHAR(10)" gives FixedChar, while
        // "VARCHAR(10)" and "NCHAR(10)" give String.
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
    // Codes not listed give Unknown, for which fetchOdbc skips the type check and lets the values
    // decide.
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

// The statement as the connection's dialect runs it, placeholders as ":name".
template <typename Fail>
QString statementText(QSqlDatabase &db, SqlDialect dialect, const Query &query, Fail &fail)
{
    const DataSetSource &source = query.source;
    if (source.kind == DataSetSource::Query)
        return dialect == SqlDialect::SqlServer ? source.sqlServerText : source.sqliteText;
    // Arguments are passed by name, so their order does not matter: a parameter "@OrderId" becomes
    // "@OrderId = :orderid". Result parameters are left out, as they carry no input.
    if (dialect == SqlDialect::SqlServer) {
        QStringList args;
        for (const ParamDef &p : query.params) {
            if (!p.isResult)
                args << QStringLiteral("%1 = :%2").arg(p.name, bareName(p.name).toLower());
        }
        return QStringLiteral("EXEC %1 %2").arg(source.procedureName, args.join(QStringLiteral(", ")));
    }
    // SQLite has no procedures: their bodies are kept in the database.
    const QString procName = source.procedureName.section(QLatin1Char('.'), -1);
    // The name is looked up without its schema and without regard to case, so "dbo.GetOrders"
    // finds a body stored as "getorders".
    QSqlQuery lookup(db);
    lookup.setForwardOnly(true);
    lookup.prepare(QStringLiteral("SELECT Body FROM StoredProcedures WHERE lower(Name) = lower(?)"));
    lookup.addBindValue(procName);
    if (!lookup.exec())
        fail(clientText(lookup.lastError()));
    if (!lookup.next())
        fail(QStringLiteral("Could not find stored procedure '%1'.").arg(procName));
    static const QRegularExpression at(QStringLiteral("@(\\w+)"));
    const QString sql = lookup.value(0).toString();
    QString rewritten;
    qsizetype last = 0;
    auto it = at.globalMatch(sql);
    // Turns "WHERE Id = @OrderId" into "WHERE Id = :orderid". SQLite tells parameter names apart
    // by case, so writing them all in lower case makes different spellings of one parameter a
    // single placeholder.
    while (it.hasNext()) {
        const auto m = it.next();
        rewritten += QStringView(sql).mid(last, m.capturedStart(0) - last);
        rewritten += QLatin1Char(':') + m.captured(1).toLower();
        last = m.capturedEnd(0);
    }
    // The text after the last match, or the whole body when it has no parameters.
    rewritten += QStringView(sql).mid(last);
    return rewritten;
}

// Binds each placeholder of the text, spelled as it stands there, to the
// parameter of that name without regard to case.
Bindings bindingsFor(const QString &sql, SqlDialect dialect, const Query &query)
{
    // Placeholder name (lower case, without "@") -> parameter index.
    QHash<QString, int> binds;
    // Of two parameters whose names differ only in case, the later one wins.
    for (int i = 0; i < query.params.size(); ++i) {
        if (!query.params[i].isResult)
            binds.insert(bareName(query.params[i].name).toLower(), i);
    }
    Bindings bindings;
    static const QRegularExpression placeholder(QStringLiteral(":(\\w+)"));
    for (auto it = placeholder.globalMatch(sql); it.hasNext();) {
        const QString spelled = it.next().captured(1);
        // A colon in front of something that is no parameter is passed over: in '12:30' the
        // pattern finds "30", which has no entry and gets -1.
        const int index = binds.value(spelled.toLower(), -1);
        bool seen = false;
        for (const auto &b : bindings)
            seen = seen || b.first == spelled;
        // The comparison with earlier bindings is by exact spelling. ":Id" used twice gives one
        // binding, but ":Id" and ":id" give two with the same value, because SQLite treats them as
        // separate parameters.
        if (index < 0 || seen)
            continue;
        const ParamDef &p = query.params[index];
        QVariant v = query.paramValues.value(index);
        // A parameter without a value is bound as null, and so is one beyond the end of
        // paramValues. This comes before the conversions below, which would turn a null Boolean
        // into false.
        if (!v.isValid() || v.isNull()) {
            // The null still carries a type, so that a date-time null goes to SQL Server as a
            // date-time rather than as an integer; elsewhere it is text, the form dates take
            // there.
            v = QVariant(p.type == FieldType::DateTime && dialect == SqlDialect::SqlServer
                             ? QMetaType::fromType<QDateTime>()
                             : (p.type == FieldType::DateTime ? QMetaType::fromType<QString>()
                                                              : QMetaType::fromType<int>()));
        } else if (p.type == FieldType::DateTime && dialect != SqlDialect::SqlServer) {
            // Dates are kept as text here, so the parameter must have the same form for
            // comparisons in the statement to work.
            v = DateTimeToStorageText(v.toDateTime());
        } else if (p.type == FieldType::Boolean) {
            // SQLite has no Boolean storage class; the value is compared as the number 1 or 0.
            v = dialect == SqlDialect::SqlServer ? QVariant(v.toBool()) : QVariant(v.toBool() ? 1 : 0);
        }
        bindings.append({spelled, v});
    }
    return bindings;
}

// SQLite straight through its own interface: the rows go from the statement
// into the column buffers without a QVariant per value.
template <typename Fail, typename Mismatch, typename NotFound>
int fetchNative(sqlite3 *db, const QString &sql, const Bindings &bindings, const QVector<FieldDef> &fields,
                Columns &columns, Fail &fail, Mismatch &mismatch, NotFound &notFound)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8Sql = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8Sql.constData(), int(utf8Sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    // Releases the statement on every way out, including the exceptions thrown for a missing field
    // or a wrong type. After a failed prepare the pointer is null, which sqlite3_finalize accepts.
    struct Finalize
    {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    // Text that is empty or only a comment prepares without an error but yields no statement.
    if (!stmt) // an empty statement
        fail(QStringLiteral("No statement to execute"));

    for (const auto &b : bindings) {
        // SQLite's name for the parameter includes the colon. Index 0 means the statement has no
        // such parameter, for example when the match was inside a quoted text.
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
            // The bytes go away at the end of this block, before the statement is stepped, so
            // SQLITE_TRANSIENT has SQLite take its own copy.
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }

    const int count = sqlite3_column_count(stmt);
    // For each field, the result column that feeds it. The first column with the name wins, two
    // fields may share a column, and columns no field asks for are ignored.
    QVector<int> source(fields.size(), -1);
    for (int f = 0; f < fields.size(); ++f) {
        for (int c = 0; c < count; ++c) {
            if (QString::fromUtf8(sqlite3_column_name(stmt, c)).compare(fields[f].name, Qt::CaseInsensitive) == 0) {
                source[f] = c;
                break;
            }
        }
        if (source[f] < 0)
            throw notFound(f);
        // Done before the first step, so a wrong declared type is reported even when the query
        // returns no rows.
        const FieldType actual = sqliteDeclaredType(sqlite3_column_decltype(stmt, source[f]));
        if (actual != FieldType::Unknown && !fieldTypeFits(fields[f].type, actual, SqlDialect::SQLite))
            throw mismatch(f, actual);
    }

    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int f = 0; f < fields.size(); ++f) {
            DataColumn &c = *columns[size_t(f)];
            const int col = source[f];
            // SQLite types each value, not the column, so this is asked anew for every row. It
            // must come before sqlite3_column_text, which may convert the value and leave its type
            // undefined.
            const int type = sqlite3_column_type(stmt, col);
            if (type == SQLITE_NULL) {
                c.appendNull();
                continue;
            }
            bool ok = true;
            switch (c.storage) {
            case DataColumn::Int:
                if (type == SQLITE_INTEGER) {
                    c.appendInt(sqlite3_column_int64(stmt, col));
                } else {
                    // A text such as " 12 " is accepted as 12. A real 3.0 arrives as "3.0", which
                    // is no whole number, and ends in the mismatch below. Boolean fields also take
                    // "true" and "false" in any case.
                    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col))).trimmed();
                    qint64 n = s.toLongLong(&ok);
                    if (!ok && fields[f].type == FieldType::Boolean) {
                        ok = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
                        n = s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                    }
                    c.appendInt(n);
                }
                break;
            case DataColumn::Real:
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    c.reals.push_back(sqlite3_column_double(stmt, col));
                else
                    c.reals.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col))).toDouble(&ok));
                break;
            case DataColumn::Text: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
                // Asked after sqlite3_column_text, so that it is the length of the UTF-8 text just
                // returned.
                const int bytes = sqlite3_column_bytes(stmt, col);
                // The number is only tested, not kept: "19.90" goes into the column as it stands,
                // with its last zero, while "abc" is a mismatch.
                if (fields[f].type == FieldType::Bcd && type == SQLITE_TEXT)
                    QByteArray::fromRawData(text, bytes).toDouble(&ok);
                c.appendText(text, size_t(bytes));
                break;
            }
            }
            // appendNull sets its own flag, so this one belongs to real values only. Each row must
            // add exactly one flag per column, or the later rows would shift against their values.
            c.nulls.push_back(false);
            // A value that does not convert is a type mismatch, whether the
            // column is declared or an expression.
            if (!ok)
                throw mismatch(f, FieldType::String);
        }
        ++rows;
    }
    // The loop also ends on an error in the middle of the rows; without this test a broken read
    // would pass for a short result.
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return rows;
}

// ODBC (SQL Server, or SQLite through its ODBC driver), straight through the
// ODBC API: one direct, forward-only execution per open.
template <typename Fail, typename Mismatch, typename NotFound>
int fetchOdbc(QSqlDatabase &db, SqlDialect dialect, const QString &sql, const Bindings &bindings,
              const QVector<FieldDef> &fields, Columns &columns, Fail &fail, Mismatch &mismatch, NotFound &notFound)
{
    QStringList names;
    const QString text = OdbcStatement::positional(sql, &names);
    QVector<QVariant> values;
    // ODBC parameters go by position, so a name listed twice has its value added twice. A name
    // without a binding keeps its place with an invalid value, and those after it do not move up.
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

    QVector<int> source(fields.size(), -1);
    for (int f = 0; f < fields.size(); ++f) {
        for (int c = 0; c < q.columnCount(); ++c) {
            if (q.columnName(c).compare(fields[f].name, Qt::CaseInsensitive) == 0) {
                source[f] = c;
                break;
            }
        }
        if (source[f] < 0)
            throw notFound(f);
        // For SQLite, a count(*) reported as text may still fill an Integer field: the check is
        // skipped here, and each value has to convert in the loop below.
        const FieldType actual = odbcType(q.columnSqlType(source[f]));
        // SQLite through ODBC reports expressions as text: their values decide.
        if (actual == FieldType::Unknown
            || (dialect == SqlDialect::SQLite && isTextType(actual) && !isTextType(fields[f].type)))
            continue;
        if (!fieldTypeFits(fields[f].type, actual, dialect))
            throw mismatch(f, actual);
    }
    // ODBC hands out the values of a row left to right, each once.
    QVector<int> order(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        order[f] = f;
    // Fields may be declared in another order than the columns: with sources 2, 0, 2 the reading
    // order is field 1, then fields 0 and 2. Fields sharing a column end up side by side.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return source[a] < source[b]; });

    int rows = 0;
    QVector<QVariant> row(q.columnCount());
    while (q.fetch()) {
        int last = -1;
        for (int f : order) {
            // A second field on the same column must not fetch the value again; it takes the one
            // already in row.
            if (source[f] != last) {
                row[source[f]] = q.value(source[f]);
                last = source[f];
            }
        }
        // With the row complete, the fields can be filled in their own order.
        for (int f = 0; f < fields.size(); ++f) {
            DataColumn &c = *columns[size_t(f)];
            const QVariant v = row[source[f]];
            if (v.isNull()) {
                c.appendNull();
                continue;
            }
            bool ok = true;
            switch (c.storage) {
            case DataColumn::Int: {
                qint64 n;
                if (v.typeId() == QMetaType::Bool)
                    n = v.toBool() ? 1 : 0;
                else
                    n = v.toLongLong(&ok);
                // A driver may hand out Booleans as words; anything but a number, "true" or
                // "false" stays a mismatch.
                if (!ok && fields[f].type == FieldType::Boolean) {
                    const QString s = v.toString().trimmed().toLower();
                    ok = s == QLatin1String("true") || s == QLatin1String("false");
                    n = s == QLatin1String("true");
                }
                c.appendInt(n);
                break;
            }
            case DataColumn::Real:
                c.reals.push_back(v.toDouble(&ok));
                break;
            case DataColumn::Text: {
                QString s;
                if (v.typeId() == QMetaType::QDateTime) {
                    const QDateTime dt = v.toDateTime();
                    // Milliseconds are written only when there are any. "2024-03-01 10:15:00" has
                    // the 19 characters of the storage form, so its text can later be dropped in
                    // favour of the stamp; with ".250" added it is kept.
                    s = dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                     : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                } else {
                    s = v.toString();
                    // As in fetchNative, a decimal must read as a number, but its text is what is
                    // stored.
                    if (fields[f].type == FieldType::Bcd)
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
    // fetch() returns false at the end of the rows and after a failure alike; only the error text
    // tells them apart.
    if (!q.lastError().isEmpty())
        fail(q.lastError());
    return rows;
}

} // namespace

std::shared_ptr<DataRows> fetch(Connection &connection, const Query &query)
{
    connection.ensureOpen();
    connection.checkDatabaseFile();
    const SqlDialect dialect = connection.dialect();
    QSqlDatabase db = connection.database();
    BusyScope busy;
    // The user reads the error with a normal pointer.
    auto fail = [&](const QString &message) {
        // The readers go straight on after calling fail, so raiseError must not return to them.
        busy.release();
        connection.raiseError(message);
    };

    const QString sql = statementText(db, dialect, query, fail);
    const Bindings bindings = bindingsFor(sql, dialect, query);

    const QVector<FieldDef> &fields = query.fields;
    Columns columns;
    // One column per field and in the same order, so one index serves fields and columns
    // throughout.
    columns.reserve(size_t(fields.size()));
    for (const FieldDef &f : fields) {
        auto c = std::make_unique<DataColumn>();
        // Set before the first append, because appendNull chooses the buffer to fill by it.
        c->storage = DataColumn::storageFor(f.type);
        columns.push_back(std::move(c));
    }
    // Returns the error instead of throwing it, so the throw stands in the reader and the compiler
    // sees that control ends there.
    auto mismatch = [&](int f, FieldType actual) {
        return AppError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                            .arg(query.setName, fields[f].name, fieldTypeName(fields[f].type), fieldTypeName(actual)));
    };
    auto notFound = [&](int f) {
        return AppError(QStringLiteral("%1: Field '%2' not found").arg(query.setName, fields[f].name));
    };

    sqlite3 *native = nullptr;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // The handle comes as a QVariant of a driver-specific type; the type name is checked
        // before the cast, as the pointer would mean something else for another type.
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            native = *static_cast<sqlite3 *const *>(h.constData());
    }
    auto rows = std::make_shared<DataRows>();
    if (native)
        rows->count = fetchNative(native, sql, bindings, fields, columns, fail, mismatch, notFound);
    else
        rows->count = fetchOdbc(db, dialect, sql, bindings, fields, columns, fail, mismatch, notFound);

    // The per-row conversions are done here, where the rows are read, so
    // taking them over costs little: date-time texts parsed, keys indexed.
    for (int f = 0; f < fields.size(); ++f) {
        DataColumn &c = *columns[size_t(f)];
        // Fields of another type count as well when the source lists them in dateTimeTexts, for
        // dates that are delivered as plain text.
        const bool dateTime = fields[f].type == FieldType::DateTime
            || query.source.dateTimeTexts.contains(fields[f].name, Qt::CaseInsensitive);
        // Parsing works on the text offsets, so a listed field stored as numbers is left alone.
        if (dateTime && c.storage == DataColumn::Text)
            c.parseDateTimes(rows->count);
    }
    // The index functions read the keys through rows, so the columns have to be handed over first.
    rows->columns = std::move(columns);
    // A negative keyColumn means no key, and intAt can read only Int storage. With keyOrdered the
    // rows themselves are put in key order; otherwise they stay as the statement returned them,
    // and only the lookup is sorted.
    if (query.keyColumn >= 0 && rows->columns[size_t(query.keyColumn)]->storage == DataColumn::Int) {
        if (query.source.keyOrdered)
            rows->orderByKey(query.keyColumn);
        else
            rows->indexKey(query.keyColumn);
    }
    return rows;
}

} // namespace DataFetch
