/*
 * Plays a small SQL Server for tests: it speaks the TDS protocol on the local host and answers
 * statements from a SQLite database. A thread of its own runs the TCP server, and one connection
 * object per socket cuts the byte stream into packets, joins them into messages and takes the
 * client through prelogin, login and requests. A statement is swapped for a known SQLite
 * equivalent, handled specially (SET, USE, EXEC) or passed on nearly unchanged, and its rows go
 * back as TDS tokens. Requests, logins and byte counts land in a mutex-guarded record that the
 * calling thread reads.
 */
#include "tests/tdspeer/TdsPeer.h"

#include "tests/tdspeer/TdsWire.h"

#include <QEventLoop>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <future>

using namespace TdsWire;
using TdsPeerTypes::Login;
using TdsPeerTypes::Param;
using TdsPeerTypes::Request;

// State that the calling thread and the peer's thread both use. The mutex guards the log, the byte
// counts, the message counter, the port and the loop pointer. The options are set before the
// thread starts and are read without the lock afterwards, so they must not change while the peer
// runs.
struct TdsPeer::Shared
{
    Options options;
    mutable QMutex mutex;
    QVector<Request> requests;
    QVector<Login> logins;
    // Bytes on the wire since the last clearLog(), per connection.
    QHash<int, qint64> bytesIn;
    QHash<int, qint64> bytesOut;
    // Number of the last request message, counted over all connections. Calls that arrive in one
    // message share its number, which is what roundTrips() counts.
    int messages = 0;
    int firstMessage = 1;
    quint16 port = 0;
    // Set and cleared by start() and stop() without the mutex, so those two belong to one calling
    // thread.
    QThread *thread = nullptr;
    // Points at a loop on the peer thread's stack. It is null before the thread is ready and again
    // once the loop has ended, and it is changed under the mutex so that stop() cannot post to a
    // loop that is gone.
    QPointer<QEventLoop> loop;
};

namespace {

// The board's SQL Server texts the peer recognises, with their SQLite
// equivalents. A placeholder is "?" in the normalised text; "?N" in the
// SQLite text is the N-th parameter of the request.
struct KnownStatement
{
    QString sqlServer;
    QString sqlite;
};

// Reduces a statement to a form that can be compared: "Id = @P1\n  and x = :Fran" becomes "Id = ?
// and x = ?". The result serves as a key and is not executed, so it does no harm that joining the
// lines lets a "--" comment swallow what follows it.
QString normalised(const QString &text)
{
    static const QRegularExpression numbered(QStringLiteral("@P\\d+"));
    static const QRegularExpression named(QStringLiteral(":\\w+"));
    QString t = text;
    t.replace(numbered, QStringLiteral("?"));
    t.replace(named, QStringLiteral("?"));
    return t.simplified();
}

const QVector<KnownStatement> &knownStatements()
{
    // Built once, on the first call, since normalising the long texts for every request would be
    // wasted work. Parameters count by occurrence and not by name: in the plan of some days :Till
    // stands twice, so it becomes ?2 and ?3, and :VisaAlla becomes ?4. A changed SQL Server text
    // needs its ?N numbers counted again.
    static const QVector<KnownStatement> known = [] {
        QVector<KnownStatement> k;
        // The match is on the whole normalised text, so even the commented-out line belongs to the
        // key and must stay as the client sends it. The SQLite side must give the same column
        // names in the same order.
        k.append({normalised(QString::fromUtf8(
                      "Select \n  p.Starttid,\n  p.Sluttid,\n  p.Beteckning,\n  p.Color,\n  p.Destination,\n  p.Hint,\n"
                      "  p.Avrapporterad,\n  p.Id,\n  p.OrderhuvudId,\n  p.ResursId,\n"
                      "OrderradAvrapporteradAntal = (Select count(*) from OrderRad where  avrapporteradDatum is not null and orderid = p.OrderhuvudId )\n"
                      ",OrderradAntal = (Select count(*) from OrderRad where  orderid = p.OrderhuvudId )\n\n"
                      "--,Fritext = NULL -- (select fritext from orderhuvud where id = p.OrderHuvudId)\n"
                      "from\n\nPlanering p\n\nwhere \n:VisaAlla = 1\n\nor\n\n"
                      "(Select count(*) from OrderRad where  avrapporteradDatum is not null and orderid = p.OrderhuvudId) < \n"
                      "\t\t(Select count(*) from OrderRad where  orderid = p.OrderhuvudId) \n\n\n")),
                  QStringLiteral(
                      "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,"
                      " p.Id, p.OrderhuvudId, p.ResursId,"
                      " (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId) AS OrderradAvrapporteradAntal,"
                      " (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId) AS OrderradAntal"
                      " FROM Planering p WHERE ?1 = 1"
                      " OR (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId)"
                      " < (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId)")});
        // The plan of some days: jobs whose texts are the storage form and
        // reach the range, and all others.
        k.append({normalised(QStringLiteral(
                      "with Urval (Id) as (\n"
                      "  select Id from Planering\n"
                      "  where Sluttid >= isnull(convert(varchar(19), :Fran, 120), '')\n"
                      "    and (:Till is null or Starttid < convert(varchar(19), :Till, 120))\n"
                      "    and Starttid = convert(varchar(19), try_convert(datetime2(0), Starttid, 120), 120)\n"
                      "    and Sluttid = convert(varchar(19), try_convert(datetime2(0), Sluttid, 120), 120)\n"
                      "  union all\n"
                      "  select Id from Planering\n"
                      "  where case when Starttid = convert(varchar(19), try_convert(datetime2(0), Starttid, 120), 120)\n"
                      "              and Sluttid = convert(varchar(19), try_convert(datetime2(0), Sluttid, 120), 120)\n"
                      "         then 1 else 0 end = 0\n"
                      ")\n"
                      "select\n"
                      "  p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,\n"
                      "  p.Id, p.OrderhuvudId, p.ResursId,\n"
                      "  OrderradAvrapporteradAntal = isnull(r.Avrapporterade, 0),\n"
                      "  OrderradAntal = isnull(r.Antal, 0)\n"
                      "from Urval u\n"
                      "join Planering p on p.Id = u.Id\n"
                      "left join (select orderid, Avrapporterade = sum(case when avrapporteradDatum is not null then 1 else 0 end),\n"
                      "                  Antal = count(*)\n"
                      "           from OrderRad group by orderid) r on r.orderid = p.OrderhuvudId\n"
                      "where :VisaAlla = 1 or r.Avrapporterade < r.Antal")),
                  QStringLiteral(
                      "WITH Urval (Id) AS ("
                      " SELECT Id FROM Planering WHERE Sluttid >= coalesce(?1, '') AND (?2 IS NULL OR Starttid < ?3)"
                      " AND coalesce(Starttid >= '0001' AND datetime(Starttid, '+0 days') = Starttid, 0)"
                      " AND coalesce(Sluttid >= '0001' AND datetime(Sluttid, '+0 days') = Sluttid, 0)"
                      " UNION ALL"
                      " SELECT Id FROM Planering"
                      " WHERE NOT (coalesce(Starttid >= '0001' AND datetime(Starttid, '+0 days') = Starttid, 0)"
                      " AND coalesce(Sluttid >= '0001' AND datetime(Sluttid, '+0 days') = Sluttid, 0)))"
                      " SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,"
                      " p.Id, p.OrderhuvudId, p.ResursId,"
                      " coalesce(r.Avrapporterade, 0) AS OrderradAvrapporteradAntal, coalesce(r.Antal, 0) AS OrderradAntal"
                      " FROM Urval u JOIN Planering p ON p.Id = u.Id"
                      " LEFT JOIN (SELECT orderid, sum(CASE WHEN avrapporteradDatum IS NOT NULL THEN 1 ELSE 0 END) AS Avrapporterade,"
                      " count(*) AS Antal FROM OrderRad GROUP BY orderid) r ON r.orderid = p.OrderhuvudId"
                      " WHERE ?4 = 1 OR r.Avrapporterade < r.Antal")});
        // The find by order number or designation; LIKE as the server's
        // case-insensitive collation runs it (tsql_like).
        k.append({normalised(QStringLiteral(
                      "select top (:Antal)\n"
                      "  p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,\n"
                      "  p.Id, p.OrderhuvudId, p.ResursId,\n"
                      "  OrderradAvrapporteradAntal = isnull(r.Avrapporterade, 0),\n"
                      "  OrderradAntal = isnull(r.Antal, 0)\n"
                      "from Planering p\n"
                      "left join (select orderid, Avrapporterade = sum(case when avrapporteradDatum is not null then 1 else 0 end),\n"
                      "                  Antal = count(*)\n"
                      "           from OrderRad group by orderid) r on r.orderid = p.OrderhuvudId\n"
                      "where (p.OrderhuvudId = :Ordernummer or p.Beteckning like :Likemonster)\n"
                      "  and (:VisaAlla = 1 or r.Avrapporterade < r.Antal)\n"
                      "order by p.Starttid, p.Id")),
                  QStringLiteral(
                      "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,"
                      " p.Id, p.OrderhuvudId, p.ResursId,"
                      " coalesce(r.Avrapporterade, 0) AS OrderradAvrapporteradAntal, coalesce(r.Antal, 0) AS OrderradAntal"
                      " FROM Planering p"
                      " LEFT JOIN (SELECT orderid, sum(CASE WHEN avrapporteradDatum IS NOT NULL THEN 1 ELSE 0 END) AS Avrapporterade,"
                      " count(*) AS Antal FROM OrderRad GROUP BY orderid) r ON r.orderid = p.OrderhuvudId"
                      " WHERE (p.OrderhuvudId = ?2 OR tsql_like(p.Beteckning, ?3)) AND (?4 = 1 OR r.Avrapporterade < r.Antal)"
                      " ORDER BY p.Starttid, p.Id LIMIT ?1")});
        // datediff(hh, ...) counts the hour boundaries crossed, which equals the difference of the
        // hour digits: from 07:30 to 16:00 it is 16 - 7 = 9. The SQLite form therefore needs times
        // stored as text with a two-digit hour first.
        k.append({normalised(QStringLiteral(
                      "SELECT ID,[Beteckning]\n      ,[Kortbeteckning]\n      ,[Arbetsstart]\n      ,[Arbetsslut]\n\n"
                      ",datediff(hh,Arbetsstart,Arbetsslut) AntalArbetstimmar\n \nFROM [Tavik].[dbo].[Veckodagar]\norder by Id\n")),
                  QStringLiteral("SELECT ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut,"
                                 " CAST(substr(Arbetsslut, 1, 2) AS INTEGER) - CAST(substr(Arbetsstart, 1, 2) AS INTEGER)"
                                 " AS AntalArbetstimmar FROM Veckodagar ORDER BY ID")});
        // Whether someone else changed the plan of some weeks: its count,
        // checksum and reported order rows (tsql_checksum_agg).
        k.append({normalised(QStringLiteral(
                      "with Urval as (\n"
                      "  select Id, Starttid, Sluttid, ResursId, Color, Beteckning, OrderhuvudId\n"
                      "  from Planering\n"
                      "  where Sluttid >= convert(varchar(19), :Fran, 120)\n"
                      "    and Starttid < convert(varchar(19), :Till, 120)\n"
                      ")\n"
                      "select\n"
                      "  Antal = (select count(*) from Urval),\n"
                      "  Summa = (select checksum_agg(checksum(Id, Starttid, Sluttid, ResursId, Color, Beteckning, OrderhuvudId))\n"
                      "           from Urval),\n"
                      "  Rapporterade = (select count(*) from OrderRad\n"
                      "                  where avrapporteradDatum is not null\n"
                      "                    and orderid in (select OrderhuvudId from Urval))")),
                  QStringLiteral(
                      "WITH Urval AS (SELECT Id, Starttid, Sluttid, ResursId, Color, Beteckning, OrderhuvudId"
                      " FROM Planering WHERE Sluttid >= ?1 AND Starttid < ?2)"
                      " SELECT (SELECT count(*) FROM Urval) AS Antal,"
                      " (SELECT tsql_checksum_agg(Id, Starttid, Sluttid, ResursId, Color, Beteckning, OrderhuvudId)"
                      " FROM Urval) AS Summa,"
                      " (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL"
                      " AND orderid IN (SELECT OrderhuvudId FROM Urval)) AS Rapporterade")});
        return k;
    }();
    return known;
}

// checksum_agg(checksum(...)) as far as a peer needs it: a 32-bit value
// that changes when any value of any row does, rows combined by exclusive
// or, null over no rows.
void tsqlChecksumStep(sqlite3_context *context, int argc, sqlite3_value **args)
{
    // SQLite hands out this block zeroed at a group's first row and returns the same block for
    // later rows. Slot 0 gathers the checksum, slot 1 tells that a row was seen.
    auto *agg = static_cast<qint64 *>(sqlite3_aggregate_context(context, sizeof(qint64) * 2));
    // The block is null when SQLite has no memory for it; the final step then answers null.
    if (!agg)
        return;
    QByteArray row;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(args[i]) != SQLITE_NULL)
            row.append(reinterpret_cast<const char *>(sqlite3_value_text(args[i])));
        // The separator closes every value, so that the pairs ("ab", "c") and ("a", "bc") do not
        // run together into the same bytes.
        row.append('\x1f');
    }
    // A fixed seed gives equal rows equal hashes from one query to the next, which a comparison of
    // two answers needs. Exclusive or makes the order in which SQLite delivers the rows
    // irrelevant.
    agg[0] ^= qint64(quint32(qHash(row, 0x5eed)));
    agg[1] = 1;
}

void tsqlChecksumFinal(sqlite3_context *context)
{
    // Size 0 asks for the existing block without making one, so a group without rows gives a null
    // pointer here and a null result.
    auto *agg = static_cast<qint64 *>(sqlite3_aggregate_context(context, 0));
    if (!agg || agg[1] == 0) {
        sqlite3_result_null(context);
        return;
    }
    // The 32 bits are read as a signed number, so 0xFFFFFFFF is returned as -1. The value then
    // fits the four-byte int that a column without a declared type gets.
    sqlite3_result_int(context, int(quint32(agg[0])));
}

// SQL Server's LIKE under a case-insensitive collation: % any run of
// characters, _ one character, [abc] or [a-c] one of a set, [^...] none of it.
bool tsqlLike(QStringView text, QStringView pattern)
{
    // Both sides are folded, so "Å" in the pattern finds "å" in the text; a plain ASCII comparison
    // would miss it.
    auto same = [](QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype t = 0;
    for (qsizetype p = 0; p < pattern.size(); ++p) {
        const QChar c = pattern[p];
        // A run of % means the same as one. The rest of the pattern is tried on each remaining
        // tail of the text, the empty tail included, so "AB%" matches "AB". For "abc" and "%C" the
        // tails "abc" and "bc" fail and "c" succeeds.
        if (c == QLatin1Char('%')) {
            while (p + 1 < pattern.size() && pattern[p + 1] == QLatin1Char('%'))
                ++p;
            for (qsizetype from = t; from <= text.size(); ++from) {
                if (tsqlLike(text.mid(from), pattern.mid(p + 1)))
                    return true;
            }
            return false;
        }
        // Apart from %, each pattern element uses up exactly one character, so the text must still
        // have one to give.
        if (t >= text.size())
            return false;
        // The search for the closing bracket skips the first character of the set, which lets
        // "[]]" mean a set holding "]". Without a closing bracket the "[" falls through and is
        // compared as an ordinary character.
        const qsizetype close = c == QLatin1Char('[') ? pattern.indexOf(QLatin1Char(']'), p + 2) : -1;
        if (c == QLatin1Char('[') && close > 0) {
            qsizetype i = p + 1;
            const bool negated = pattern[i] == QLatin1Char('^');
            if (negated)
                ++i;
            bool found = false;
            for (; i < close; ++i) {
                // A range needs a character on both sides of the hyphen before the bracket closes.
                // In "[a-c]" the hyphen makes a range; in "[a-]" it is a plain member of the set.
                if (i + 2 < close && pattern[i + 1] == QLatin1Char('-')) {
                    const QChar folded = text[t].toCaseFolded();
                    // The ends of the range are folded like the text, so "B" lies within "[a-c]".
                    // The comparison is by character code and not by the sort order of a
                    // collation.
                    found = found || (folded >= pattern[i].toCaseFolded() && folded <= pattern[i + 2].toCaseFolded());
                    i += 2;
                } else {
                    found = found || same(text[t], pattern[i]);
                }
            }
            // Fails both for a hit in a negated set and for a miss in a plain one.
            if (found == negated)
                return false;
            // Leaves p on the bracket; the loop's own step then moves past it.
            p = close;
        } else if (c != QLatin1Char('_') && !same(text[t], c)) {
            return false;
        }
        ++t;
    }
    // The pattern is used up, so leftover text is a mismatch: "ab" does not match "a".
    return t == text.size();
}

void tsqlLikeFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    // As in SQL, LIKE with a null operand is neither true nor false. Returning 0 instead would
    // make NOT of it true.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(args[0])));
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(args[1])));
    sqlite3_result_int(context, tsqlLike(text, pattern) ? 1 : 0);
}

// ------------------------------------------------------------ result sets

struct ColumnType
{
    // The defaults describe a nullable four-byte int. columnTypeFromDecl() leans on them for INT
    // columns and for expressions whose values are whole numbers or null throughout.
    quint8 type = IntN;
    int length = 4;      // IntN/FltN/DateTimN bytes; text: characters
    int precision = 0, scale = 0;
    QString sqlName() const
    {
        switch (type) {
        case IntN: return length == 2 ? QStringLiteral("smallint") : length == 8 ? QStringLiteral("bigint") : length == 1 ? QStringLiteral("tinyint") : QStringLiteral("int");
        case BitN: return QStringLiteral("bit");
        case DecimalN: case NumericN: return QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale);
        case FltN: return QStringLiteral("float");
        case DateTimN: return QStringLiteral("datetime");
        case DateTime2N: return QStringLiteral("datetime2(%1)").arg(scale);
        case BigVarChar: return QStringLiteral("varchar(%1)").arg(length);
        case BigChar: return QStringLiteral("char(%1)").arg(length);
        case NVarChar: return QStringLiteral("nvarchar(%1)").arg(length);
        default: return QStringLiteral("type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
        }
    }
};

// Picks the TDS type from the declared SQLite type, which SQLite keeps as free text. Without a
// declaration, as for count(*), the first value that is not null decides. The order of the tests
// matters, since several of them look for a part of the name.
ColumnType columnTypeFromDecl(const QString &declared, int firstValueType)
{
    ColumnType c;
    const QString d = declared.toUpper();
    static const QRegularExpression args(QStringLiteral("\\((\\d+)(?:\\s*,\\s*(\\d+))?\\)"));
    const auto m = args.match(d);
    const int a = m.hasMatch() ? m.captured(1).toInt() : 0;
    // The second number is optional: "DECIMAL(10,2)" gives a = 10 and b = 2, while "VARCHAR(50)"
    // gives a = 50 and b = 0.
    const int b = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    if (d.isEmpty()) {
        if (firstValueType == SQLITE_FLOAT) {
            c.type = FltN;
            c.length = 8;
        } else if (firstValueType == SQLITE_TEXT) {
            c.type = BigVarChar;
            c.length = 8000;
        }
        return c;
    }
    if (d.startsWith(QLatin1String("NVARCHAR")) || d.startsWith(QLatin1String("NCHAR"))) {
        c.type = NVarChar;
        c.length = a > 0 ? a : 4000;
    } else if (d.startsWith(QLatin1String("VARCHAR")) || d.contains(QLatin1String("TEXT"))) {
        c.type = BigVarChar;
        c.length = a > 0 ? a : 8000;
    } else if (d.startsWith(QLatin1String("CHAR"))) {
        c.type = BigChar;
        c.length = a > 0 ? a : 1;
    } else if (d.contains(QLatin1String("BIGINT"))) {
        // BIGINT and SMALLINT also contain "INT", so they must be tested before the plain INT
        // branch or they would be cut to four bytes.
        c.length = 8;
    } else if (d.contains(QLatin1String("SMALLINT")) || d.contains(QLatin1String("TINYINT"))) {
        // TINYINT shares the two-byte form with SMALLINT, so such a column is announced to the
        // client as smallint.
        c.length = 2;
    } else if (d.contains(QLatin1String("INT"))) {
        c.length = 4;
    } else if (d.startsWith(QLatin1String("BIT"))) {
        c.type = BitN;
        c.length = 1;
    } else if (d.startsWith(QLatin1String("DECIMAL")) || d.startsWith(QLatin1String("NUMERIC"))) {
        c.type = DecimalN;
        c.precision = a > 0 ? a : 18;
        c.scale = b;
        // The size is one sign byte plus 4, 8, 12 or 16 bytes of magnitude, depending on the
        // precision: decimal(10,2) takes 1 + 8 = 9 bytes.
        c.length = c.precision <= 9 ? 5 : c.precision <= 19 ? 9 : c.precision <= 28 ? 13 : 17;
    } else if (d.startsWith(QLatin1String("DATETIME2"))) {
        // Must come before the DATE test, which would also accept DATETIME2 and turn it into the
        // older datetime type.
        c.type = DateTime2N;
        c.scale = 7;
        // With seven decimals the time takes five bytes and the date three. writeValue() writes
        // exactly this split, so a different scale would need a change there too.
        c.length = 8;
    } else if (d.startsWith(QLatin1String("DATE"))) {
        c.type = DateTimN;
        c.length = 8;
    } else if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB"))) {
        c.type = FltN;
        c.length = 8;
    } else {
        c.type = BigVarChar;
        c.length = 8000;
    }
    return c;
}

// Reads the text forms of a date and time from the most to the least precise, then falls back to
// ISO. The result is invalid when none fits, and writeValue() sends that as null.
QDateTime parseStoredDateTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) {
            // Relabels the same clock time as UTC without shifting it. Left as local time, a later
            // conversion could move the value by the machine's offset.
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

// Writes the type description that precedes a column name or a returned parameter. Its layout
// decides how the client reads the values, so each case here must agree with the matching case in
// writeValue().
void writeTypeInfo(Writer &w, const ColumnType &c)
{
    w.u8(c.type);
    switch (c.type) {
    case IntN: case BitN: case FltN: case DateTimN:
        w.u8(quint8(c.length));
        break;
    case DecimalN: case NumericN:
        w.u8(quint8(c.length));
        w.u8(quint8(c.precision));
        w.u8(quint8(c.scale));
        break;
    case DateTime2N:
        w.u8(quint8(c.scale));
        break;
    case BigVarChar: case BigChar:
        w.u16(quint16(c.length));
        w.raw(kCollation, 5);
        break;
    case NVarChar:
        // TDS gives the size of national text in bytes, two for each character: nvarchar(50) is
        // announced as 100.
        w.u16(quint16(c.length * 2));
        w.raw(kCollation, 5);
        break;
    }
}

// Writes one value of a SQLite result column in the column's TDS type.
void writeValue(Writer &w, const ColumnType &c, const QVariant &v)
{
    const bool null = !v.isValid() || v.isNull();
    switch (c.type) {
    case IntN: {
        // Types of this family carry a length byte before the data, and length 0 is their null.
        if (null) {
            w.u8(0);
            break;
        }
        const qint64 n = v.toLongLong();
        w.u8(quint8(c.length));
        // Lowest byte first, as many bytes as the column type announced. The two's complement bits
        // are cut to that width, so -2 as a smallint goes out as FE FF.
        for (int i = 0; i < c.length; ++i)
            w.u8(quint8(quint64(n) >> (8 * i)));
        break;
    }
    case BitN:
        if (null) {
            w.u8(0);
        } else {
            w.u8(1);
            w.u8(v.toLongLong() != 0 ? 1 : 0);
        }
        break;
    case FltN: {
        if (null) {
            w.u8(0);
            break;
        }
        const double d = v.toDouble();
        quint64 bits;
        // Copies the bits of the double unchanged, since the wire carries the IEEE form itself.
        memcpy(&bits, &d, 8);
        w.u8(8);
        w.u64(bits);
        break;
    }
    case DecimalN: case NumericN: {
        if (null) {
            w.u8(0);
            break;
        }
        // Exact from the text form: digits before and after the point.
        QString s = v.toString().trimmed();
        bool negative = s.startsWith(QLatin1Char('-'));
        if (negative)
            s.remove(0, 1);
        // Works on the digits of the text and so avoids binary rounding. "12.5" with scale 2 gives
        // "12" and "5"; the fraction is filled up to "50", and the magnitude becomes 1250. Digits
        // beyond the scale are cut off.
        QString whole = s.section(QLatin1Char('.'), 0, 0);
        QString frac = s.section(QLatin1Char('.'), 1);
        frac = frac.left(c.scale).leftJustified(c.scale, QLatin1Char('0'));
        const quint64 magnitude = (whole + frac).toULongLong();
        w.u8(quint8(c.length));
        // The sign byte is 1 for positive and 0 for negative values. A zero with a minus sign in
        // front goes out as positive.
        w.u8(negative && magnitude ? 0 : 1);
        // The magnitude is held in eight bytes, and wider columns are filled with zero bytes so
        // that the value has the announced length.
        for (int i = 0; i < c.length - 1; ++i)
            w.u8(i < 8 ? quint8(magnitude >> (8 * i)) : 0);
        break;
    }
    case DateTimN: {
        // Stored text that is not a date becomes null like a missing value, because a datetime
        // column has no form for free text.
        const QDateTime dt = null ? QDateTime() : parseStoredDateTime(v.toString());
        if (!dt.isValid()) {
            w.u8(0);
            break;
        }
        qint32 days;
        quint32 ticks;
        dateTimeToDays(dt, &days, &ticks);
        w.u8(8);
        w.u32(quint32(days));
        w.u32(ticks);
        break;
    }
    case DateTime2N: {
        const QDateTime dt = null ? QDateTime() : parseStoredDateTime(v.toString());
        if (!dt.isValid()) {
            w.u8(0);
            break;
        }
        quint64 time;
        quint32 days;
        dateTime2ToParts(dt, &time, &days);
        w.u8(8);
        // Five bytes of time and three of days add up to the length byte 8 written above, matching
        // the scale of 7 that columnTypeFromDecl() sets.
        for (int i = 0; i < 5; ++i)
            w.u8(quint8(time >> (8 * i)));
        for (int i = 0; i < 3; ++i)
            w.u8(quint8(days >> (8 * i)));
        break;
    }
    case BigVarChar: case BigChar: {
        if (null) {
            // Text has a two-byte length, and 0xFFFF marks null, which keeps null apart from an
            // empty text of length 0.
            w.u16(0xFFFF);
            break;
        }
        // The length sent is that of the converted bytes, so the conversion has to come first.
        // Fixed-width char values are filled with blanks to the declared width, as SQL Server
        // returns them.
        QByteArray b = toCp1252(v.toString());
        if (c.type == BigChar && b.size() < c.length)
            b.append(QByteArray(c.length - b.size(), ' '));
        w.u16(quint16(b.size()));
        w.raw(b);
        break;
    }
    case NVarChar: {
        if (null) {
            w.u16(0xFFFF);
            break;
        }
        const QString s = v.toString();
        w.u16(quint16(s.size() * 2));
        w.ucs2(s);
        break;
    }
    }
}

// Writes the 13 bytes that end a statement or procedure: token 1, status 2, command 2, count 8.
// handleMessage() relies on this layout when it reaches back 12 bytes from the end to set a flag
// in the status.
void writeDone(Writer &w, quint8 token, quint16 status, quint16 curcmd, quint64 count)
{
    w.u8(token);
    w.u16(status);
    w.u16(curcmd);
    w.u64(count);
}

// Writes an error or information message. The body is built in a writer of its own, because its
// length has to stand before it on the wire. An error message does not end the answer; the caller
// still has to write a closing token with the error status.
void writeMessage(Writer &w, quint8 token, quint32 number, quint8 state, quint8 severity, const QString &text,
                  const QString &server, const QString &proc = QString(), quint32 line = 1)
{
    Writer body;
    body.u32(number);
    body.u8(state);
    body.u8(severity);
    body.usVarchar(text);
    body.bVarchar(server);
    body.bVarchar(proc);
    body.u32(line);
    w.u8(token);
    w.u16(quint16(body.bytes.size()));
    w.raw(body.bytes);
}

// Tells the client that a session setting has changed, new value first. It suits settings that
// travel as text; the collation is sent as bytes and is written out in handleLogin().
void writeEnvChange(Writer &w, quint8 type, const QString &newValue, const QString &oldValue)
{
    Writer body;
    body.u8(type);
    body.bVarchar(newValue);
    body.bVarchar(oldValue);
    w.u8(EnvChange);
    w.u16(quint16(body.bytes.size()));
    w.raw(body.bytes);
}

// ------------------------------------------------------------ parameters

QVariant readValue(Reader &r, quint8 type, int typeLength, int scale, QString *sqlType, bool *ok)
{
    *ok = true;
    // Reads a value by the type already read from the parameter's header. Each case must use up
    // exactly the bytes of its value, nulls included, or the parameters after it are read from the
    // wrong place.
    switch (type) {
    case IntN: {
        const int n = r.u8();
        if (n == 0)
            return QVariant();
        // The bytes come without a sign, so two-byte and four-byte values are sign-extended: FE FF
        // becomes -2. A single byte stays as it is, since SQL Server's tinyint runs from 0 to 255.
        qint64 v = qint64(r.uN(n));
        if (n == 2)
            v = qint16(v);
        else if (n == 4)
            v = qint32(v);
        return QVariant(v);
    }
    case Int1: return QVariant(qint64(r.u8()));
    case Int2: return QVariant(qint64(qint16(r.u16())));
    case Int4: return QVariant(qint64(qint32(r.u32())));
    case Int8: return QVariant(qint64(r.u64()));
    case Bit: return QVariant(r.u8() != 0);
    case BitN: {
        const int n = r.u8();
        if (n == 0)
            return QVariant();
        return QVariant(r.uN(n) != 0);
    }
    case FltN: case Float8: {
        const int n = type == Float8 ? 8 : r.u8();
        if (n == 0)
            return QVariant();
        // A float parameter may come as four bytes or eight. The short form must go through a
        // float before it is widened, as its bits mean something else in a double.
        const quint64 bits = r.uN(n);
        if (n == 4) {
            float f;
            const quint32 b32 = quint32(bits);
            memcpy(&f, &b32, 4);
            return QVariant(double(f));
        }
        double d;
        memcpy(&d, &bits, 8);
        return QVariant(d);
    }
    case DecimalN: case NumericN: {
        const int n = r.u8();
        if (n == 0)
            return QVariant();
        const bool positive = r.u8() != 0;
        // Takes at most eight bytes of magnitude; longer values have their remaining bytes skipped
        // so that the reader stands at the next parameter.
        const quint64 magnitude = r.uN(qMin(n - 1, 8));
        if (n - 1 > 8)
            r.take(n - 1 - 8);
        // Zeros in front guarantee a digit before the point: magnitude 5 with scale 2 becomes
        // "005" and then "0.05". The value stays text, which keeps its decimals exact.
        QString digits = QString::number(magnitude).rightJustified(scale + 1, QLatin1Char('0'));
        if (scale > 0)
            digits.insert(digits.size() - scale, QLatin1Char('.'));
        return QVariant((positive ? QString() : QStringLiteral("-")) + digits);
    }
    case DateTimN: case DateTime: {
        const int n = type == DateTime ? 8 : r.u8();
        if (n == 0)
            return QVariant();
        // The four-byte form counts minutes, while dateTimeFromDays() is given ticks of 1/300
        // second. Half past eight is 510 minutes, and 510 * 60 * 300 = 9180000 ticks.
        if (n == 4) {
            const quint16 days = r.u16();
            const quint16 minutes = r.u16();
            return QVariant(dateTimeFromDays(days, quint32(minutes) * 60 * 300));
        }
        const qint32 days = qint32(r.u32());
        const quint32 ticks = r.u32();
        return QVariant(dateTimeFromDays(days, ticks));
    }
    case DateTime2N: {
        const int n = r.u8();
        if (n == 0)
            return QVariant();
        // The date takes the last three bytes and the time whatever comes before it, which is
        // three to five bytes depending on the scale.
        const quint64 time = r.uN(n - 3);
        const quint32 days = quint32(r.uN(3));
        return QVariant(dateTime2FromParts(time, days, scale));
    }
    case DateN: {
        const int n = r.u8();
        if (n == 0)
            return QVariant();
        return QVariant(QDateTime(QDate(1, 1, 1).addDays(qint64(r.uN(3))), QTime(0, 0), Qt::UTC));
    }
    case BigVarChar: case BigChar: case NVarChar: case NChar: case BigVarBinary: case BigBinary: {
        QByteArray data;
        bool isNull = false;
        // A (max) type sends its data in chunks, each with its own length, up to a chunk of length
        // 0. The total in front is needed just for its null mark, as a client may leave it open.
        // The check of the reader ends the loop on a message that was cut short.
        if (typeLength == 0xFFFF) { // PLP
            const quint64 total = r.u64();
            if (total == ~quint64(0)) {
                isNull = true;
            } else {
                for (;;) {
                    const quint32 chunk = r.u32();
                    if (chunk == 0 || !r.ok())
                        break;
                    data += r.take(int(chunk));
                }
            }
        } else {
            const quint16 n = r.u16();
            // 0xFFFF is null here too, so an empty text with length 0 stays an empty value.
            if (n == 0xFFFF)
                isNull = true;
            else
                data = r.take(n);
        }
        if (isNull)
            return QVariant();
        if (type == NVarChar || type == NChar)
            return QVariant(QString(reinterpret_cast<const QChar *>(data.constData()), data.size() / 2));
        if (type == BigVarChar || type == BigChar)
            return QVariant(fromCp1252(data));
        return QVariant(data);
    }
    case Text: case NText: {
        // In an RPC a large text comes as its length and bytes, no text pointer.
        const quint32 n = r.u32();
        if (n == 0xFFFFFFFFu)
            return QVariant();
        const QByteArray data = r.take(int(n));
        if (type == NText)
            return QVariant(QString(reinterpret_cast<const QChar *>(data.constData()), data.size() / 2));
        return QVariant(fromCp1252(data));
    }
    default:
        *ok = false;
        *sqlType = QStringLiteral("unknown 0x%1").arg(type, 2, 16, QLatin1Char('0'));
        // The size of an unknown type is not known either, so reading cannot go on behind it. The
        // caller gets ok = false and the type number in sqlType for its error text.
        return QVariant();
    }
}

// Reads one parameter in wire order: name, status, type with its details, value. It also puts the
// type into SQL words for the log. False means that the type is unknown or the bytes ran out, and
// the reader's position is then of no use for further parameters.
bool readParam(Reader &r, Param *p)
{
    p->name = r.bVarchar();
    const quint8 status = r.u8();
    p->output = status & 0x01;
    const quint8 type = r.u8();
    int typeLength = 0, precision = 0, scale = 0;
    switch (type) {
    case IntN: case BitN: case FltN: case DateTimN:
        typeLength = r.u8();
        break;
    case DecimalN: case NumericN:
        typeLength = r.u8();
        precision = r.u8();
        scale = r.u8();
        break;
    case DateTime2N: case TimeN:
        scale = r.u8();
        break;
    case BigVarChar: case BigChar: case NVarChar: case NChar:
        typeLength = r.u16();
        // Skips the five bytes of collation that follow the size of character types; binary types
        // have none.
        r.take(5);
        break;
    case BigVarBinary: case BigBinary:
        typeLength = r.u16();
        break;
    case Text: case NText:
        typeLength = int(r.u32());
        r.take(5);
        break;
    default:
        break;
    }
    switch (type) {
    case IntN: p->type = typeLength == 2 ? QStringLiteral("smallint") : typeLength == 8 ? QStringLiteral("bigint") : typeLength == 1 ? QStringLiteral("tinyint") : QStringLiteral("int"); break;
    case Int1: p->type = QStringLiteral("tinyint"); break;
    case Int2: p->type = QStringLiteral("smallint"); break;
    case Int4: p->type = QStringLiteral("int"); break;
    case Int8: p->type = QStringLiteral("bigint"); break;
    case Bit: case BitN: p->type = QStringLiteral("bit"); break;
    case FltN: case Float8: p->type = typeLength == 4 ? QStringLiteral("real") : QStringLiteral("float"); break;
    case DecimalN: case NumericN: p->type = QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale); break;
    case DateTimN: case DateTime: p->type = typeLength == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime"); break;
    case DateTime2N: p->type = QStringLiteral("datetime2(%1)").arg(scale); break;
    case DateN: p->type = QStringLiteral("date"); break;
    case BigVarChar: p->type = typeLength == 0xFFFF ? QStringLiteral("varchar(max)") : QStringLiteral("varchar(%1)").arg(typeLength); break;
    case BigChar: p->type = QStringLiteral("char(%1)").arg(typeLength); break;
    // The wire size is in bytes, so it is halved to get the characters that the SQL name counts:
    // 100 gives nvarchar(50).
    case NVarChar: p->type = typeLength == 0xFFFF ? QStringLiteral("nvarchar(max)") : QStringLiteral("nvarchar(%1)").arg(typeLength / 2); break;
    case NChar: p->type = QStringLiteral("nchar(%1)").arg(typeLength / 2); break;
    case BigVarBinary: p->type = QStringLiteral("varbinary(%1)").arg(typeLength); break;
    case Text: p->type = QStringLiteral("text"); break;
    case NText: p->type = QStringLiteral("ntext"); break;
    default: break;
    }
    bool ok = true;
    // On an unknown type readValue() replaces p->type, so the error text in handleMessage() names
    // the type number.
    p->value = readValue(r, type, typeLength, scale, &p->type, &ok);
    return ok && r.ok();
}

// "@P1 bit,@P2 varchar(6)" -> {"@P1", "@P2"}
QStringList declaredNames(const QString &declaration)
{
    // A name counts when blanks and a letter follow it, the start of its type. The names come out
    // in the order of declaration, which runRpc() needs to pair them with unnamed values.
    QStringList names;
    static const QRegularExpression name(QStringLiteral("(@\\w+)\\s+[A-Za-z]"));
    for (auto it = name.globalMatch(declaration); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// A batch's statements: split at ";" outside quotes, brackets and comments.
QStringList splitStatements(const QString &text)
{
    // Quoted pieces are copied whole, so a semicolon inside them does not split. "'a;b'; select 1"
    // gives the two parts "'a;b'" and " select 1". Blank parts are dropped, so a semicolon at the
    // end adds no statement.
    QStringList parts;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // A doubled quote needs no care of its own: 'it''s' is taken as the two quoted pieces
            // 'it' and 's' in a row, and the text comes out unchanged. A quote that is not closed
            // runs to the end.
            const qsizetype end = text.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            current += text.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            // Stops in front of the line break, which the next round copies. Losing it would let
            // the comment swallow the line after it.
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            current += text.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        parts << current;
    return parts;
}

QString describe(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

// ------------------------------------------------------------ one client

struct Outcome
{
    // The finished answer to one batch or call, ready for send(). A row count of -1 means that no
    // count came up, and an empty error text means success.
    QByteArray tokens;
    int rowCount = -1;
    QString error;
};

// One client's connection, from prelogin to its end. It is a child of its socket and is deleted
// with it. Its slots run in the peer's thread, so its own members need no lock; what it puts into
// the shared state does.
class PeerConnection : public QObject
{
public:
    PeerConnection(QTcpSocket *socket, int id, TdsPeer::Shared *shared, sqlite3 *db)
        : QObject(socket), m_socket(socket), m_id(id), m_shared(shared), m_db(db)
    {
        // The signals lead to lambdas, so the class needs no slots of its own and no Q_OBJECT.
        // When the socket disconnects it deletes itself later, from the event loop, and takes this
        // object along.
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // State of one logical session. Without MARS the connection uses the session with number 0;
    // with it, several sessions share the socket, and their packets may arrive interleaved, so
    // each one gathers its own message.
    struct Session
    {
        quint32 recvSeq = 0; // the client's last sequence number
        quint32 sendSeq = 0;
        QByteArray message;  // packets of the message being received
        quint8 messageType = 0;
        quint8 packetId = 0;
    };

    // Gathers what arrived and handles every packet that is complete. TCP keeps no packet borders:
    // one call may bring half a packet or several, so the rest waits in m_in for the next call.
    void onReadyRead()
    {
        const QByteArray arrived = m_socket->readAll();
        {
            // Counted before the check for silence below, so bytes that are thrown away show up in
            // bytesReceived() as well.
            QMutexLocker lock(&m_shared->mutex);
            m_shared->bytesIn[m_id] += arrived.size();
        }
        m_in += arrived;
        if (m_shared->options.loginMode == TdsPeer::LoginMode::Silent || m_stalled) {
            m_in.clear();
            return;
        }
        for (;;) {
            // Asked anew in each round, because handling the login may switch the framing on while
            // more bytes are waiting in the buffer.
            if (m_mars) {
                // An SMP frame starts with a 16-byte header, and its size field includes that
                // header. Nothing is removed from the buffer until the whole frame is there.
                if (m_in.size() < 16)
                    return;
                Reader h(m_in);
                h.u8();
                const quint8 flags = h.u8();
                const quint16 sid = h.u16();
                const quint32 size = h.u32();
                const quint32 seq = h.u32();
                h.u32(); // the client's window
                if (size < 16 || quint32(m_in.size()) < size)
                    return;
                const QByteArray frame = m_in.mid(16, int(size) - 16);
                m_in.remove(0, int(size));
                // The lookup creates the session if it is new, so a SYN frame needs no branch of
                // its own.
                Session &s = m_sessions[sid];
                if (flags & 0x08) { // DATA
                    // Must be stored before the packet is handled, as the answer sent from there
                    // uses it to open the window.
                    s.recvSeq = seq;
                    takePacket(sid, frame);
                } else if (flags & 0x04) { // FIN
                    m_sessions.remove(sid);
                }
                // SYN opens the session (done above); ACK only moves the window.
            } else {
                if (m_in.size() < 8)
                    return;
                // The TDS header holds its length with the high byte first, unlike most other
                // numbers in the protocol, and counts its own eight bytes. A smaller length cannot
                // be true and would keep the loop from moving on, so the connection is dropped.
                const int length = (quint8(m_in.at(2)) << 8) | quint8(m_in.at(3));
                if (length < 8) {
                    m_socket->abort();
                    return;
                }
                if (m_in.size() < length)
                    return;
                const QByteArray packet = m_in.left(length);
                m_in.remove(0, length);
                takePacket(0, packet);
            }
            // Handling the packet may have closed the connection, for example after a rejected
            // login. What remains in the buffer is then not handled.
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    // Takes the header off and joins packets until one has the end-of-message bit, 0x01, in its
    // status; then the whole message is handled. A request longer than one packet therefore
    // reaches handleMessage() in one piece.
    void takePacket(quint16 sid, const QByteArray &packet)
    {
        if (packet.size() < 8)
            return;
        Session &s = m_sessions[sid];
        const quint8 type = quint8(packet.at(0));
        const quint8 status = quint8(packet.at(1));
        // The client cancels: what was gathered of an unfinished message is dropped, and the
        // cancel is acknowledged.
        if (type == Attention) {
            s.message.clear();
            handleAttention(sid);
            return;
        }
        s.messageType = type;
        s.message += packet.mid(8);
        if (!(status & 0x01))
            return;
        // Copied and cleared before it is handled, so that the session's next message starts empty
        // whatever the handling does.
        const QByteArray message = s.message;
        s.message.clear();
        handleMessage(sid, type, message);
    }

    void countOut(qint64 n)
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->bytesOut[m_id] += n;
    }

    // Cuts an answer into packets of at most 4096 bytes, header included. A payload of 10000 bytes
    // goes out as 4088, 4088 and 1824 bytes of data, the last with the end-of-message bit. The
    // loop runs at least once, so an empty payload still gives the client a packet that ends the
    // message.
    void send(quint16 sid, const QByteArray &payload)
    {
        Session &s = m_sessions[sid];
        const int maxData = 4096 - 8;
        int offset = 0;
        do {
            const int n = qMin(maxData, int(payload.size()) - offset);
            const bool last = offset + n >= payload.size();
            Writer p;
            p.u8(TabularResult);
            p.u8(last ? 0x01 : 0x00);
            // High byte first and with the eight header bytes counted, the way onReadyRead() reads
            // lengths from the client.
            p.u16be(quint16(n + 8));
            p.u16be(quint16(m_id)); // server process id
            p.u8(++s.packetId);
            p.u8(0);
            p.raw(payload.constData() + offset, n);
            // With MARS on, each TDS packet goes into an SMP frame of its own with a 16-byte
            // header and the session's next sequence number. The last header field lets the client
            // send four packets beyond the last one received from it.
            if (m_mars) {
                Writer f;
                f.u8(0x53);
                f.u8(0x08);
                f.u16(sid);
                f.u32(quint32(p.bytes.size() + 16));
                f.u32(++s.sendSeq);
                f.u32(s.recvSeq + 4);
                f.raw(p.bytes);
                m_socket->write(f.bytes);
                countOut(f.bytes.size());
            } else {
                m_socket->write(p.bytes);
                countOut(p.bytes.size());
            }
            offset += n;
        } while (offset < payload.size());
        m_socket->flush();
    }

    // Sends a complete message to its handler. Prelogin and login are served on their own, and
    // anything else needs a login first. Requests are logged before their answer is sent, so a
    // test that has its answer also finds the request in the log.
    void handleMessage(quint16 sid, quint8 type, const QByteArray &message)
    {
        switch (type) {
        case PreLogin:
            handlePreLogin(sid, message);
            return;
        case Login7:
            handleLogin(sid, message);
            return;
        default:
            break;
        }
        if (!m_loggedIn) {
            m_socket->abort();
            return;
        }
        int messageNo;
        {
            QMutexLocker lock(&m_shared->mutex);
            messageNo = ++m_shared->messages;
        }
        Reader r(message);
        if (type == SqlBatch || type == Rpc || type == TransactionManager) {
            // ALL_HEADERS
            const quint32 total = r.u32();
            // The total length of the headers includes its own four bytes, so it is also the
            // position at which the request begins.
            r.seek(int(total));
        }
        if (type == SqlBatch) {
            const QString text = r.ucs2(r.remaining() / 2);
            Request req = newRequest(messageNo, sid, QStringLiteral("batch"));
            req.text = text;
            Outcome o = runBatch(text);
            req.rowCount = o.rowCount;
            req.error = o.error;
            // A request that stalls is logged as well; just its answer is held back.
            log(req);
            if (!m_stalled)
                send(sid, o.tokens);
        } else if (type == Rpc) {
            Writer all;
            // One message may hold several calls. They are read first and run afterwards, so that
            // each answer can tell whether another follows.
            QVector<Request> reqs;
            while (!r.atEnd() && r.ok()) {
                Request req = newRequest(messageNo, sid, QStringLiteral("rpc"));
                const quint16 nameLength = r.u16();
                // 0xFFFF in place of a name length means that a number follows, the short form for
                // the well-known system procedures.
                if (nameLength == 0xFFFF)
                    req.procedure = procedureName(r.u16());
                else
                    req.procedure = r.ucs2(nameLength);
                r.u16(); // option flags
                // A parameter starts with the length of its name. One of these three values in
                // that place is the separator before the next call.
                while (!r.atEnd() && r.peek() != 0xFF && r.peek() != 0x80 && r.peek() != 0xFE) {
                    Param p;
                    if (!readParam(r, &p)) {
                        req.error = QStringLiteral("tdspeer: cannot read parameter %1 (%2)").arg(p.name, p.type);
                        break;
                    }
                    req.rpcParams.append(p);
                }
                if (!r.atEnd())
                    r.u8(); // batch separator
                reqs.append(req);
                // After a parameter that could not be read, the start of the next call is unknown,
                // so the rest of the message is left alone. The calls read so far are still
                // answered, the last of them with the error.
                if (!req.error.isEmpty())
                    break;
            }
            for (int i = 0; i < reqs.size(); ++i) {
                Outcome o = reqs[i].error.isEmpty() ? runRpc(reqs[i]) : errorOutcome(reqs[i].error, true);
                if (!o.error.isEmpty())
                    reqs[i].error = o.error;
                reqs[i].rowCount = o.rowCount;
                // Every answer but the last one's end says more follows.
                if (i + 1 < reqs.size() && o.tokens.size() >= 13)
                    o.tokens[o.tokens.size() - 12] = char(quint8(o.tokens.at(o.tokens.size() - 12)) | More);
                all.raw(o.tokens);
                log(reqs[i]);
            }
            if (!m_stalled)
                send(sid, all.bytes);
        } else if (type == TransactionManager) {
            // A transaction request is logged with its type number as the procedure and
            // acknowledged; no statement is run on SQLite for it.
            Request req = newRequest(messageNo, sid, QStringLiteral("transaction"));
            req.procedure = QString::number(r.u16());
            log(req);
            Writer w;
            writeDone(w, Done, Final, 0, 0);
            send(sid, w.bytes);
        } else {
            Request req = newRequest(messageNo, sid, QStringLiteral("unknown"));
            req.error = QStringLiteral("tdspeer: packet type 0x%1 is not served").arg(type, 2, 16, QLatin1Char('0'));
            log(req);
            send(sid, errorOutcome(req.error, false).tokens);
        }
    }

    // A cancel gets a message number and a log entry like a request, so it counts as a round trip.
    // The client waits for a closing token with the attention bit before it uses the session
    // again.
    void handleAttention(quint16 sid)
    {
        int messageNo;
        {
            QMutexLocker lock(&m_shared->mutex);
            messageNo = ++m_shared->messages;
        }
        log(newRequest(messageNo, sid, QStringLiteral("attention")));
        // Every answer has been sent whole already: acknowledge at once.
        Writer w;
        writeDone(w, Done, Attn, 0, 0);
        send(sid, w.bytes);
    }

    static QString procedureName(quint16 id)
    {
        static const char *const names[] = {nullptr, "sp_cursor", "sp_cursoropen", "sp_cursorprepare", "sp_cursorexecute",
                                            "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch", "sp_cursoroption",
                                            "sp_cursorclose", "sp_executesql", "sp_prepare", "sp_execute", "sp_prepexec",
                                            "sp_prepexecrpc", "sp_unprepare"};
        // Numbers outside the table still get a readable name, "proc#99" for 99, which no branch
        // in runRpc() knows; such a call ends up as a procedure looked up by that name.
        if (id >= 1 && id <= 15)
            return QString::fromLatin1(names[id]);
        return QStringLiteral("proc#%1").arg(id);
    }

    Request newRequest(int messageNo, quint16 sid, const QString &kind) const
    {
        Request req;
        req.connection = m_id;
        req.message = messageNo;
        req.session = sid;
        req.smp = m_mars;
        req.kind = kind;
        return req;
    }

    // Adds the request to the record that requests() returns. Printing comes first and outside the
    // lock, so a slow console does not hold up a thread reading the log.
    void log(const Request &req)
    {
        if (m_shared->options.echo) {
            QStringList ps;
            for (const Param &p : req.params)
                ps << QStringLiteral("%1 %2 = %3").arg(p.name, p.type, describe(p.value));
            std::printf("[%d/%d] %s %s%s%s\n", req.connection, req.message, qPrintable(req.kind),
                        qPrintable(req.procedure), req.text.isEmpty() ? "" : qPrintable(QLatin1String(": ") + req.text.simplified().left(120)),
                        ps.isEmpty() ? "" : qPrintable(QLatin1String(" [") + ps.join(QLatin1String(", ")) + QLatin1Char(']')));
            if (!req.error.isEmpty())
                std::printf("    error: %s\n", qPrintable(req.error));
            std::fflush(stdout);
        }
        QMutexLocker lock(&m_shared->mutex);
        m_shared->requests.append(req);
    }

    // ---------------------------------------------------------- login

    void handlePreLogin(quint16 sid, const QByteArray &message)
    {
        Reader r(message);
        bool marsAsked = false;
        for (;;) {
            const quint8 token = r.u8();
            if (token == 0xFF || !r.ok())
                break;
            const int off = (r.u8() << 8) | r.u8();
            const int len = (r.u8() << 8) | r.u8();
            // Option 4 asks for MARS, and its data is a single byte. The offset counts from the
            // start of the message and is checked before the byte is read.
            if (token == 4 && len >= 1 && off < message.size())
                marsAsked = message.at(off) != 0;
        }
        m_marsAsked = marsAsked;
        // MARS needs both sides to want it. It is merely agreed here; m_mars switches the framing
        // on after the login.
        m_marsAgreed = marsAsked && m_shared->options.offerMars;
        // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS.
        Writer w;
        // The answer opens with five entries of five bytes and an end mark, so the data begins at
        // byte 26. The version takes bytes 26 to 31, encryption 32 and the instance option 33; the
        // thread id is empty, and MARS stands at 34. An added entry moves all these offsets.
        const int start = 5 * 5 + 1;
        w.u8(0); w.u16be(start); w.u16be(6);
        w.u8(1); w.u16be(start + 6); w.u16be(1);
        w.u8(2); w.u16be(start + 7); w.u16be(1);
        w.u8(3); w.u16be(start + 8); w.u16be(0);
        w.u8(4); w.u16be(start + 8); w.u16be(1);
        w.u8(0xFF);
        w.u8(16); w.u8(0); w.u16be(4100); w.u16be(0); // 16.0.4100
        w.u8(2);                                       // ENCRYPT_NOT_SUP
        w.u8(0);
        w.u8(m_marsAgreed ? 1 : 0);
        send(sid, w.bytes);
    }

    // Reads the login packet, records it and answers with either an error and a close or the
    // tokens a server sends after a good login. The record is kept for rejected logins too, so a
    // test can see what was tried.
    void handleLogin(quint16 sid, const QByteArray &message)
    {
        if (m_shared->options.loginMode == TdsPeer::LoginMode::CloseAfterPrelogin) {
            m_socket->abort();
            return;
        }
        Reader r(message);
        Login login;
        login.connection = m_id;
        login.marsAsked = m_marsAsked;
        r.u32(); // length
        login.tdsVersion = r.u32();
        // The fixed part of the packet is 36 bytes long; behind it stands a table of offsets and
        // lengths for the texts.
        r.seek(36);
        auto field = [&]() {
            const int off = r.u16();
            const int len = r.u16();
            return QPair<int, int>(off, len);
        };
        // Each call reads the next pair of the table, and the declarations are evaluated from left
        // to right, so their order here is the order on the wire. The extension and language
        // fields are read just to reach the ones behind them.
        const auto host = field(), user = field(), password = field(), app = field(), server = field(),
                   extension = field(), library = field(), language = field(), database = field();
        Q_UNUSED(extension);
        Q_UNUSED(language);
        // Offsets are bytes from the start of the message, lengths are characters. The password
        // below is cut out by hand, so its length is doubled there.
        auto text = [&](QPair<int, int> f) {
            Reader t(message, f.first);
            return t.ucs2(f.second);
        };
        login.workstation = text(host);
        login.user = text(user);
        login.application = text(app);
        login.server = text(server);
        login.library = text(library);
        login.database = text(database);
        QByteArray pw = message.mid(password.first, password.second * 2);
        for (char &c : pw) {
            // Undoes the protocol's password scrambling, which swaps the two halves of each byte
            // and then applies 0xA5. The letter "a", 0x61, arrives as 0xB3; exclusive or with 0xA5
            // gives 0x16, and the swap gives 0x61 again.
            quint8 b = quint8(c) ^ 0xA5;
            c = char(((b & 0x0F) << 4) | (b >> 4));
        }
        login.password = QString(reinterpret_cast<const QChar *>(pw.constData()), pw.size() / 2);
        login.accepted = login.user == m_shared->options.user && login.password == m_shared->options.password;
        {
            QMutexLocker lock(&m_shared->mutex);
            m_shared->logins.append(login);
        }
        const QString serverName = m_shared->options.serverName;
        Writer w;
        if (!login.accepted) {
            writeMessage(w, Error, 18456, 1, 14, QStringLiteral("Login failed for user '%1'.").arg(login.user), serverName);
            writeDone(w, Done, HasError, 0, 0);
            send(sid, w.bytes);
            // Unlike abort(), this lets the socket write its pending bytes first, so the client
            // gets to read the error.
            m_socket->disconnectFromHost();
            return;
        }
        const QString db = login.database.isEmpty() ? QStringLiteral("Tavik") : login.database;
        writeEnvChange(w, 1, db, QStringLiteral("master"));
        writeMessage(w, Info, 5701, 2, 0, QStringLiteral("Changed database context to '%1'.").arg(db), serverName);
        {
            // The collation change carries bytes instead of text: length 5 and the new collation,
            // then length 0 for no old one. That is why it is written out here and not with
            // writeEnvChange().
            Writer body;
            body.u8(7);
            body.u8(5);
            body.raw(kCollation, 5);
            body.u8(0);
            w.u8(EnvChange);
            w.u16(quint16(body.bytes.size()));
            w.raw(body.bytes);
        }
        writeEnvChange(w, 2, QStringLiteral("us_english"), QString());
        writeMessage(w, Info, 5703, 1, 0, QStringLiteral("Changed language setting to us_english."), serverName);
        {
            Writer body;
            body.u8(1);                // interface: SQL
            body.u8(0x74); body.u8(0x00); body.u8(0x00); body.u8(0x04); // TDS 7.4
            body.bVarchar(QStringLiteral("Microsoft SQL Server"));
            body.u8(16); body.u8(0); body.u8(0x10); body.u8(0x04); // 16.0.4100
            w.u8(LoginAck);
            w.u16(quint16(body.bytes.size()));
            w.raw(body.bytes);
        }
        // Confirms the packet size. It must agree with the limit in send(), which cuts its packets
        // to 4096 bytes.
        writeEnvChange(w, 4, QStringLiteral("4096"), QStringLiteral("4096"));
        writeDone(w, Done, Final, 0, 0);
        // Must go out before m_mars is set below, as send() would otherwise put the login answer
        // into an SMP frame that the client does not expect yet.
        send(sid, w.bytes);
        m_loggedIn = true;
        m_database = db;
        // SMP framing starts with the first request after the login.
        if (m_marsAgreed)
            m_mars = true;
    }

    // ---------------------------------------------------------- statements

    Outcome errorOutcome(const QString &text, bool inProc, quint32 number = 50000)
    {
        Outcome o;
        Writer w;
        writeMessage(w, Error, number, 1, 16, text, m_shared->options.serverName);
        writeDone(w, inProc ? DoneProc : Done, HasError, 0, 0);
        o.tokens = w.bytes;
        o.error = text;
        return o;
    }

    // Answers a batch. The type query and USE are served here, and everything else goes to
    // runStatement(), which writes its own closing token on success; after an error or an EXEC the
    // batch still has to be closed here.
    Outcome runBatch(const QString &text)
    {
        static const QRegularExpression typeInfo(QStringLiteral("^\\s*(?:exec(?:ute)?\\s+)?sp_datatype_info(?:_100)?\\s+(-?\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const auto m = typeInfo.match(text);
        if (m.hasMatch())
            return dataTypeInfo(m.captured(1).toInt());
        static const QRegularExpression use(QStringLiteral("^\\s*use\\s+\\[?([^\\]]+)\\]?\\s*;?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto u = use.match(text);
        if (u.hasMatch()) {
            // One database behind the peer: the name is taken as it comes.
            Writer w;
            writeEnvChange(w, 1, u.captured(1), m_database);
            writeDone(w, Done, Final, 0, 0);
            m_database = u.captured(1);
            // The recorded login is brought up to date as well, so logins() shows the database the
            // connection uses now and not the one it asked for at first.
            QMutexLocker lock(&m_shared->mutex);
            for (Login &l : m_shared->logins) {
                if (l.connection == m_id)
                    l.database = m_database;
            }
            Outcome o;
            o.tokens = w.bytes;
            return o;
        }
        Outcome o;
        Writer w;
        QString error;
        int count = -1;
        runStatement(w, text, {}, false, &count, &error);
        if (!error.isEmpty()) {
            writeDone(w, Done, HasError, 0, 0);
            o.error = error;
        } else if (m_lastWasProcedure) {
            // An EXEC ends with a procedure token that says more follows, so the batch needs a
            // final one after it. Other statements have written theirs already, and a second one
            // would look like another result.
            writeDone(w, Done, Final, 0, 0);
        }
        o.rowCount = count;
        o.tokens = w.bytes;
        return o;
    }

    // The answer SQLGetTypeInfo reads for a date-time: what SQL Server
    // answers first for it, the datetime type.
    Outcome dataTypeInfo(int type)
    {
        struct Col { const char *name; ColumnType t; };
        ColumnType vc;
        vc.type = BigVarChar;
        vc.length = 128;
        ColumnType si;
        si.length = 2;
        ColumnType in;
        in.length = 4;
        const Col cols[] = {{"TYPE_NAME", vc}, {"DATA_TYPE", si}, {"PRECISION", in}, {"LITERAL_PREFIX", vc},
                            {"LITERAL_SUFFIX", vc}, {"CREATE_PARAMS", vc}, {"NULLABLE", si}, {"CASE_SENSITIVE", si},
                            {"SEARCHABLE", si}, {"UNSIGNED_ATTRIBUTE", si}, {"MONEY", si}, {"AUTO_INCREMENT", si},
                            {"LOCAL_TYPE_NAME", vc}, {"MINIMUM_SCALE", si}, {"MAXIMUM_SCALE", si},
                            {"SQL_DATA_TYPE", si}, {"SQL_DATETIME_SUB", si}, {"NUM_PREC_RADIX", in},
                            {"INTERVAL_PRECISION", si}, {"USERTYPE", si}};
        const int n = int(sizeof(cols) / sizeof(cols[0]));
        Writer w;
        w.u8(ColMetadata);
        w.u16(quint16(n));
        for (const Col &c : cols) {
            w.u32(0);
            w.u16(0x0001);
            writeTypeInfo(w, c.t);
            w.bVarchar(QString::fromLatin1(c.name));
        }
        int rows = 0;
        // Other type numbers get the same columns and no row, which tells the client that there is
        // no such type.
        if (type == 11 || type == 93) {
            // One value for each column above, in the same order. The 23 is the length of a
            // date-time written out with three decimals, and the asked-for type number is returned
            // as the data type.
            const QVariant values[] = {QStringLiteral("datetime"), type, 23, QStringLiteral("'"), QStringLiteral("'"),
                                       QVariant(), 1, 0, 3, QVariant(), 0, QVariant(), QStringLiteral("datetime"),
                                       3, 3, 9, 3, QVariant(), QVariant(), 12};
            w.u8(Row);
            for (int i = 0; i < n; ++i)
                writeValue(w, cols[i].t, values[i]);
            rows = 1;
        }
        // The answer ends as a procedure call does: statement done with more to come, return
        // status, procedure done.
        writeDone(w, DoneInProc, More | Count, 0xC1, quint64(rows));
        w.u8(ReturnStatus);
        w.u32(0);
        writeDone(w, DoneProc, Final, 0xE0, 0);
        Outcome o;
        o.tokens = w.bytes;
        o.rowCount = rows;
        return o;
    }

    // What sp_prepare or sp_prepexec was given. It is kept under its handle until sp_unprepare, so
    // that sp_execute can run it with new values.
    struct Prepared
    {
        QString text;
        QString declaration;
    };

    // Runs one remote procedure call and fills in req's text, declaration and values for the log.
    // The system procedures are told apart by name, since their arguments go by position:
    // sp_prepexec has handle, declaration, text and values, sp_execute has handle and values,
    // sp_executesql has text, declaration and values.
    Outcome runRpc(Request &req)
    {
        const QString proc = req.procedure.toLower();
        const QVector<Param> &ps = req.rpcParams;
        auto strParam = [&](int i) { return i < ps.size() ? ps[i].value.toString() : QString(); };
        Writer w;
        Outcome o;
        QString error;
        int count = -1;
        QVector<Param> outputs;

        // Pairs the values from position first on with the declared names, because clients may
        // send them unnamed. With "@P1 bit,@P2 varchar(6)" and first = 3, arguments 3 and 4 become
        // @P1 and @P2. A name that was sent is kept but still uses up its place in the
        // declaration.
        auto bindValues = [&](const QString &declaration, int first) {
            const QStringList names = declaredNames(declaration);
            QVector<Param> values;
            for (int i = first, k = 0; i < ps.size(); ++i, ++k) {
                Param p = ps[i];
                if (p.name.isEmpty() && k < names.size())
                    p.name = names[k];
                values.append(p);
            }
            return values;
        };

        if (proc == QLatin1String("sp_prepexec") || proc == QLatin1String("sp_prepare")) {
            req.declaration = strParam(1);
            req.text = strParam(2);
            // Handles start at 1 and are counted per connection, so 0 is not a valid handle.
            const int handle = ++m_nextHandle;
            m_prepared.insert(handle, {req.text, req.declaration});
            if (proc == QLatin1String("sp_prepexec")) {
                req.params = bindValues(req.declaration, 3);
                runStatement(w, req.text, req.params, true, &count, &error);
            }
            // The first argument is the client's output parameter for the handle. It goes back
            // with its own name and the new number, which the client needs for sp_execute.
            Param h = ps.value(0);
            h.value = handle;
            outputs.append(h);
        } else if (proc == QLatin1String("sp_execute")) {
            const int handle = ps.value(0).value.toInt();
            if (!m_prepared.contains(handle)) {
                error = QStringLiteral("Could not find prepared statement with handle %1.").arg(handle);
                writeMessage(w, Error, 8179, 4, 16, error, m_shared->options.serverName);
            } else {
                // The prepared text is copied into the request, so the log shows what ran and not
                // just a handle.
                req.text = m_prepared[handle].text;
                req.declaration = m_prepared[handle].declaration;
                req.params = bindValues(req.declaration, 1);
                runStatement(w, req.text, req.params, true, &count, &error);
            }
        } else if (proc == QLatin1String("sp_unprepare")) {
            m_prepared.remove(ps.value(0).value.toInt());
        } else if (proc == QLatin1String("sp_executesql")) {
            req.text = strParam(0);
            req.declaration = strParam(1);
            req.params = bindValues(req.declaration, 2);
            runStatement(w, req.text, req.params, true, &count, &error);
        } else if (proc == QLatin1String("sp_cursoropen")) {
            // Served only for statements that return no rows (Qt's own SET
            // while opening): the peer keeps no server cursors.
            req.text = strParam(1);
            if (ps.size() > 5) {
                req.declaration = strParam(5);
                req.params = bindValues(req.declaration, 6);
            }
            // The tokens are held back until it is known whether the statement gave rows. If it
            // did, they are dropped and an error takes their place.
            Writer inner;
            runStatement(inner, req.text, req.params, true, &count, &error, true);
            if (error.isEmpty() && m_lastHadRows) {
                error = QStringLiteral("tdspeer: server cursors are not served (statement: %1)").arg(req.text.simplified().left(60));
                writeMessage(w, Error, 16945, 2, 16, error, m_shared->options.serverName);
            } else {
                w.raw(inner.bytes);
            }
            // These four arguments are outputs: cursor handle, scroll option, concurrency option
            // and row count. Handle 0 tells the client that no cursor was opened, and the options
            // return as they came.
            for (int i : {0, 2, 3, 4}) {
                if (i < ps.size()) {
                    Param p = ps[i];
                    if (i == 0)
                        p.value = 0;
                    if (i == 4)
                        p.value = count;
                    outputs.append(p);
                }
            }
        } else if (proc.startsWith(QLatin1String("sp_cursor"))) {
            // closing a cursor that was never opened: nothing to do
        } else {
            // A procedure called by its own name. The logged text is made up, so that such calls
            // also appear in statements().
            req.params = ps;
            req.text = QStringLiteral("EXEC ") + req.procedure;
            runProcedure(w, req.procedure, ps, &count, &error, false);
        }

        if (!error.isEmpty()) {
            // The error message itself is already among the tokens; the failed call is closed
            // without return status or output values.
            o.error = error;
            writeDone(w, DoneProc, HasError, 0xE0, 0);
            o.tokens = w.bytes;
            return o;
        }
        w.u8(ReturnStatus);
        w.u32(0);
        // Each output is returned as a nullable four-byte int, which suits the handles, options
        // and counts collected above.
        for (int i = 0; i < outputs.size(); ++i) {
            const Param &p = outputs[i];
            w.u8(ReturnValue);
            w.u16(quint16(i));
            w.bVarchar(p.name);
            w.u8(0x01);
            w.u32(0);
            w.u16(0x0001);
            ColumnType t;
            t.length = 4;
            writeTypeInfo(w, t);
            writeValue(w, t, p.value);
        }
        writeDone(w, DoneProc, Final, 0xE0, 0);
        o.tokens = w.bytes;
        o.rowCount = count;
        return o;
    }

    // A procedure called by name (RPC or EXEC): its body from StoredProcedures.
    void runProcedure(Writer &w, const QString &name, const QVector<Param> &params, int *count, QString *error,
                      bool withStatus)
    {
        // Keeps the last part of the name without brackets: "[dbo].[Plan]" becomes "Plan". The
        // text is looked up without regard to upper and lower case.
        QString bare = name.section(QLatin1Char('.'), -1);
        bare.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        QString body;
        {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(m_db, "SELECT Body FROM StoredProcedures WHERE lower(Name) = lower(?1)", -1, &st, nullptr);
            const QByteArray n = bare.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), n.size(), SQLITE_TRANSIENT);
            // The statement is null when SQLite could not prepare it, for instance because the
            // table does not exist. The body then stays empty, and the procedure is reported as
            // not found.
            if (st && sqlite3_step(st) == SQLITE_ROW)
                body = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        if (body.isEmpty()) {
            *error = QStringLiteral("Could not find stored procedure '%1'.").arg(name);
            writeMessage(w, Error, 2812, 62, 16, *error, m_shared->options.serverName);
            return;
        }
        // The contract's procedures SET NOCOUNT ON: their SELECT reports no count.
        runSqlite(w, body, params, true, count, error, false, /*countFlag*/ false);
        // An EXEC in a batch writes its return status here; a remote call gets it from runRpc(),
        // and writing both would send it twice.
        if (error->isEmpty() && withStatus) {
            w.u8(ReturnStatus);
            w.u32(0);
        }
    }

    // Runs one statement text and writes its tokens. In a procedure context
    // (an RPC) its end is a DONEINPROC with "more" set.
    void runStatement(Writer &w, const QString &text, const QVector<Param> &params, bool inProc, int *count,
                      QString *error, bool forCursor = false)
    {
        Q_UNUSED(forCursor);
        // Both marks tell about the latest statement and are read by runBatch() and runRpc()
        // afterwards, so an old value must not remain when this one returns early.
        m_lastHadRows = false;
        m_lastWasProcedure = false;
        const QStringList parts = splitStatements(text);
        if (parts.size() > 1) {
            // Each statement answers for itself; all but the last say more follows.
            const bool outer = m_moreFollows;
            int last = -1;
            for (int i = 0; i < parts.size() && error->isEmpty(); ++i) {
                m_moreFollows = outer || i + 1 < parts.size();
                int c = -1;
                runStatement(w, parts[i], params, inProc, &c, error, forCursor);
                // Statements without a count, such as SET, leave -1 and do not overwrite the count
                // of an earlier one.
                if (c >= 0)
                    last = c;
            }
            m_moreFollows = outer;
            *count = last;
            return;
        }
        static const QRegularExpression updatePlanering(QStringLiteral("^\\s*UPDATE\\s+\\[?Planering\\]?\\s"),
                                                        QRegularExpression::CaseInsensitiveOption);
        // The test options can make an update of the plan table hang or fail. This is tested
        // before anything reaches SQLite, so the table keeps its rows in both cases.
        if (m_shared->options.updateMode != TdsPeer::UpdateMode::Run && updatePlanering.match(text).hasMatch()) {
            if (m_shared->options.updateMode == TdsPeer::UpdateMode::Stall) {
                // From here on the connection is mute: handleMessage() sends no answer for this
                // request, and onReadyRead() discards what arrives later. The client sees a server
                // that hangs with the connection open.
                m_stalled = true;
                *error = QStringLiteral("tdspeer: stopped answering");
                return;
            }
            *error = QStringLiteral("Lock request time out period exceeded.");
            writeMessage(w, Error, 1222, 51, 16, *error, m_shared->options.serverName);
            return;
        }
        // A known statement is compared as a whole; anything else is tried as EXEC, then SET, and
        // at last as SQL that SQLite may understand by itself.
        const QString norm = normalised(text);
        for (const KnownStatement &k : knownStatements()) {
            if (norm == k.sqlServer) {
                // Positional: ?N is the N-th placeholder of the request.
                static const QRegularExpression numbered(QStringLiteral("@P\\d+"));
                // One entry for each place where a parameter stands in the text. If @P1 stands
                // there twice, ?1 and ?2 both get its value. Parameters that the text does not
                // mention are left out.
                QVector<Param> ordered;
                for (auto it = numbered.globalMatch(text); it.hasNext();) {
                    const QString n = it.next().captured(0);
                    for (const Param &p : params) {
                        if (p.name.compare(n, Qt::CaseInsensitive) == 0)
                            ordered.append(p);
                    }
                }
                // SQLite reports the name of a numbered parameter as "?1", so this is the name by
                // which runSqlite() finds it.
                for (int i = 0; i < ordered.size(); ++i)
                    ordered[i].name = QStringLiteral("?%1").arg(i + 1);
                runSqlite(w, k.sqlite, ordered, inProc, count, error, false);
                return;
            }
        }
        static const QRegularExpression exec(QStringLiteral("^\\s*EXEC(?:UTE)?\\s+([\\w.\\[\\]]+)\\s*(.*)$"),
                                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const auto em = exec.match(text);
        if (em.hasMatch()) {
            QVector<Param> args;
            // Takes arguments in the form "@datum = @P1, @id = 5". The left side is the
            // procedure's parameter, the right side where its value comes from.
            const QStringList parts = em.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &part : parts) {
                const QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
                const QString source = part.section(QLatin1Char('='), 1).trimmed();
                Param a;
                a.name = name;
                bool found = false;
                for (const Param &p : params) {
                    if (p.name.compare(source, Qt::CaseInsensitive) == 0) {
                        a.value = p.value;
                        found = true;
                    }
                }
                // A source that is not a request parameter is a literal: NULL leaves the value
                // empty, quoted text loses its quotes, and the rest is read as a whole number.
                if (!found && source.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
                    a.value = source.startsWith(QLatin1Char('\'')) ? QVariant(source.mid(1, source.size() - 2)) : QVariant(source.toLongLong());
                args.append(a);
            }
            int inner = -1;
            runProcedure(w, em.captured(1), args, &inner, error, true);
            *count = inner;
            if (error->isEmpty()) {
                m_lastHadRows = true;
                m_lastWasProcedure = true;
                // Closes the procedure but not the request, so it says more follows. runBatch() or
                // runRpc() writes the token that ends the answer.
                writeDone(w, DoneProc, More, 0xE0, 0);
            }
            return;
        }
        static const QRegularExpression set(QStringLiteral("^\\s*SET\\s"), QRegularExpression::CaseInsensitiveOption);
        // Session settings mean nothing to SQLite and would fail there, so they are acknowledged
        // without being run.
        if (set.match(text).hasMatch()) {
            writeDone(w, inProc ? DoneInProc : Done, inProc || m_moreFollows ? More : Final, 0, 0);
            return;
        }
        static const QRegularExpression qualified(QStringLiteral("(?:\\[?\\w+\\]?\\.)?\\[?dbo\\]?\\."),
                                                  QRegularExpression::CaseInsensitiveOption);
        QString sql = text;
        // SQLite would take "dbo" for the name of an attached database. Removing the prefix turns
        // "[Db].[dbo].[Planering]" into "[Planering]"; SQLite accepts the brackets themselves.
        sql.replace(qualified, QString());
        // This is the one path on which a statement may change data. Known statements and
        // procedure bodies are run as queries.
        runSqlite(w, sql, params, inProc, count, error, true);
    }

    // Runs SQL on SQLite; parameters bind by name ("@P1", "@datum", "?1").
    void runSqlite(Writer &w, const QString &sql, const QVector<Param> &params, bool inProc, int *count, QString *error,
                   bool mayWrite, bool countFlag = true)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        // Preparing can succeed and still give no statement, when the text is empty or a comment,
        // so the pointer is tested too. The message is copied first, because later SQLite calls
        // may replace it.
        if (sqlite3_prepare_v2(m_db, utf8.constData(), utf8.size(), &st, nullptr) != SQLITE_OK || !st) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(st);
            reportSqliteError(w, msg, error);
            return;
        }
        // Goes through the parameters SQLite found and looks for a value of the same name, prefix
        // included. One without a value stays unbound, and SQLite reads it as null.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            const char *pn = sqlite3_bind_parameter_name(st, i);
            const QString name = pn ? QString::fromUtf8(pn) : QString();
            for (const Param &p : params) {
                if (p.name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                const QVariant &v = p.value;
                if (!v.isValid() || v.isNull()) {
                    sqlite3_bind_null(st, i);
                } else if (v.typeId() == QMetaType::QDateTime) {
                    const QDateTime dt = v.toDateTime();
                    // Date-times are stored as text and compared as text, so they are bound in the
                    // storage form. The milliseconds are added just when there are some; ".000" at
                    // the end would make an equal time compare as different.
                    const QByteArray t = dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                    // SQLITE_TRANSIENT makes SQLite take a copy, as the byte array is gone before
                    // the statement runs.
                    sqlite3_bind_text(st, i, t.constData(), t.size(), SQLITE_TRANSIENT);
                } else if (v.typeId() == QMetaType::Bool) {
                    sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
                } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                    sqlite3_bind_int64(st, i, v.toLongLong());
                } else if (v.typeId() == QMetaType::Double) {
                    sqlite3_bind_double(st, i, v.toDouble());
                } else {
                    const QByteArray t = v.toString().toUtf8();
                    sqlite3_bind_text(st, i, t.constData(), t.size(), SQLITE_TRANSIENT);
                }
            }
        }
        const int columns = sqlite3_column_count(st);
        // No columns means that the statement is not a query. It is run here if writing is allowed
        // and refused before its first step otherwise.
        if (columns == 0) {
            if (!mayWrite) {
                sqlite3_finalize(st);
                reportSqliteError(w, QStringLiteral("not a query"), error);
                return;
            }
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_finalize(st);
                reportSqliteError(w, msg, error);
                return;
            }
            *count = sqlite3_changes(m_db);
            sqlite3_finalize(st);
            static const QRegularExpression updatePlanering(QStringLiteral("^\\s*UPDATE\\s+\\[?Planering\\]?\\s"),
                                                            QRegularExpression::CaseInsensitiveOption);
            // Imitates a trigger that reports its own row count: the client gets this count first
            // and the true one after it, and has to cope with two results for one update.
            if (m_shared->options.triggerRowCount > 0 && updatePlanering.match(sql).hasMatch())
                writeDone(w, DoneInProc, More | Count, 0xC5, quint64(m_shared->options.triggerRowCount));
            // Inside a call the end is a DONEINPROC with more to come, as the procedure's end
            // still follows. In a batch, more follows just if another statement does.
            writeDone(w, inProc ? DoneInProc : Done, quint16((inProc || m_moreFollows ? More : Final) | Count), 0xC5,
                      quint64(*count));
            return;
        }
        // Fetch everything first: a column without a declared type takes its
        // type from its first value.
        QVector<QVector<QVariant>> rows;
        QVector<int> firstType(columns, SQLITE_NULL);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c) {
                const int t = sqlite3_column_type(st, c);
                // Skips leading nulls, so the first real value decides the type. If there is none,
                // the column stays an int.
                if (firstType[c] == SQLITE_NULL)
                    firstType[c] = t;
                switch (t) {
                case SQLITE_INTEGER: row[c] = qint64(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: row[c] = sqlite3_column_double(st, c); break;
                case SQLITE_NULL: break;
                default: row[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c))); break;
                }
            }
            rows.append(row);
        }
        // A failure halfway sends no rows at all, since nothing has been written to the answer
        // yet.
        if (rc != SQLITE_DONE) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(st);
            reportSqliteError(w, msg, error);
            return;
        }
        QVector<ColumnType> types(columns);
        QStringList names;
        for (int c = 0; c < columns; ++c) {
            // Null for an expression such as count(*), in which case the first value decides. Both
            // this and the column name belong to the statement, so they are copied before it is
            // finalised below.
            const char *decl = sqlite3_column_decltype(st, c);
            types[c] = columnTypeFromDecl(decl ? QString::fromUtf8(decl) : QString(), firstType[c]);
            names << QString::fromUtf8(sqlite3_column_name(st, c));
        }
        sqlite3_finalize(st);
        w.u8(ColMetadata);
        w.u16(quint16(columns));
        for (int c = 0; c < columns; ++c) {
            // The description of a column has a user type, flags, the type and the name, in that
            // order. The rows after it hold bare values in the same column order.
            w.u32(0);
            w.u16(0x0001); // nullable
            writeTypeInfo(w, types[c]);
            w.bVarchar(names[c]);
        }
        for (const auto &row : rows) {
            w.u8(Row);
            for (int c = 0; c < columns; ++c) {
                QVariant v = row[c];
                // SQLite may hold a decimal as a floating point number. Formatting it with the
                // column's scale rounds it and avoids an exponent, which the digit-wise code in
                // writeValue() could not read: 12.5 with scale 2 becomes "12.50".
                if (v.typeId() == QMetaType::Double && (types[c].type == DecimalN))
                    v = QString::number(v.toDouble(), 'f', types[c].scale);
                writeValue(w, types[c], v);
            }
        }
        *count = int(rows.size());
        m_lastHadRows = true;
        // Without the Count bit the client must ignore the number in the token, which is what SET
        // NOCOUNT ON looks like from outside.
        const quint16 flags = quint16((inProc || m_moreFollows ? More : Final) | (countFlag ? Count : 0));
        writeDone(w, inProc ? DoneInProc : Done, flags, 0xC1, quint64(rows.size()));
    }

    // Turns SQLite's wording into the number and text SQL Server uses, so that the client's own
    // error handling is put to work. "no such table: main.Foo" becomes error 208 for 'Foo', and
    // "no such column: p.Bar" error 207 for 'Bar'. It writes the message alone; the closing token
    // is left to the caller.
    void reportSqliteError(Writer &w, const QString &message, QString *error)
    {
        static const QRegularExpression table(QStringLiteral("no such table: (?:\\w+\\.)?(\\S+)"));
        static const QRegularExpression column(QStringLiteral("no such column: (\\S+)"));
        const auto tm = table.match(message);
        const auto cm = column.match(message);
        if (tm.hasMatch()) {
            *error = QStringLiteral("Invalid object name '%1'.").arg(tm.captured(1));
            writeMessage(w, Error, 208, 1, 16, *error, m_shared->options.serverName);
        } else if (cm.hasMatch()) {
            *error = QStringLiteral("Invalid column name '%1'.").arg(cm.captured(1).section(QLatin1Char('.'), -1));
            writeMessage(w, Error, 207, 1, 16, *error, m_shared->options.serverName);
        } else {
            *error = QStringLiteral("tdspeer: ") + message;
            writeMessage(w, Error, 50000, 1, 16, *error, m_shared->options.serverName);
        }
    }

    QTcpSocket *m_socket;
    int m_id;
    TdsPeer::Shared *m_shared;
    // One database handle serves all connections. They live in the same thread, so their
    // statements run one after another. The peer's thread closes it after the connections are
    // gone.
    sqlite3 *m_db;
    // Bytes received that do not make up a whole packet or frame yet.
    QByteArray m_in;
    QHash<quint16, Session> m_sessions;
    bool m_marsAsked = false;
    bool m_marsAgreed = false;
    // Set when SMP framing is in use. It differs from m_marsAgreed while the login is still going
    // on in plain packets.
    bool m_mars = false;
    bool m_loggedIn = false;
    QString m_database;
    QHash<int, Prepared> m_prepared;
    int m_nextHandle = 0;
    bool m_lastHadRows = false;
    bool m_lastWasProcedure = false;
    bool m_moreFollows = false; // a later statement of the same batch follows
    bool m_stalled = false;     // UpdateMode::Stall met: nothing more is answered
};

} // namespace

// Nothing is opened or started here; the options are just stored for the thread that start()
// creates.
TdsPeer::TdsPeer(Options options) : m_shared(std::make_shared<Shared>())
{
    m_shared->options = std::move(options);
}

TdsPeer::~TdsPeer()
{
    stop();
}

// Starts the thread and waits until it either listens or has failed, so after a true result port()
// gives the number to connect to. A call while the thread object exists changes nothing and
// returns true. After a failure the thread is cleared away, and start() may be called again.
bool TdsPeer::start(QString *error)
{
    if (m_shared->thread)
        return true;
    // Carries the outcome from the new thread to this one: an empty text means ready, anything
    // else is the error. It is shared because the lambda holds its own copy.
    auto ready = std::make_shared<std::promise<QString>>();
    std::future<QString> result = ready->get_future();
    std::shared_ptr<Shared> shared = m_shared;
    m_shared->thread = QThread::create([shared, ready] {
        sqlite3 *db = nullptr;
        const QByteArray path = shared->options.databasePath.toUtf8();
        // The database must exist already; without the create flag a wrong path is an error and
        // not a new empty file.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ready->set_value(QStringLiteral("cannot open %1: %2").arg(shared->options.databasePath,
                                                                     QString::fromUtf8(sqlite3_errmsg(db))));
            // SQLite may hand out a handle even when opening fails, and it has to be closed. The
            // message above is read from it first.
            sqlite3_close(db);
            return;
        }
        // Waits up to two seconds when another connection to the file, such as the test's own,
        // holds a lock, before a statement fails as busy.
        sqlite3_busy_timeout(db, 2000);
        // These two functions are used by the SQLite texts in knownStatements() and exist on this
        // handle alone, so they must be there before the first client connects.
        sqlite3_create_function(db, "tsql_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, tsqlLikeFunction,
                                nullptr, nullptr);
        sqlite3_create_function(db, "tsql_checksum_agg", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                tsqlChecksumStep, tsqlChecksumFinal);
        // Loop, server and sockets are made inside the thread, because Qt delivers their events in
        // the thread they belong to.
        QEventLoop loop;
        QTcpServer server;
        // Listens on the local host only. With port 0 the system picks a free one, which is read
        // back below.
        if (!server.listen(QHostAddress::LocalHost, shared->options.port)) {
            ready->set_value(server.errorString());
            sqlite3_close(db);
            return;
        }
        int connections = 0;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *s = server.nextPendingConnection())
                new PeerConnection(s, ++connections, shared.get(), db);
        });
        // Ends the peer after the given time even if stop() is not called, so a test that hangs
        // does not leave it running.
        QTimer lifetime;
        lifetime.setSingleShot(true);
        QObject::connect(&lifetime, &QTimer::timeout, &loop, &QEventLoop::quit);
        lifetime.start(shared->options.lifetimeMs);
        {
            // The port and the loop are published before the promise is kept, so they are set by
            // the time start() returns.
            QMutexLocker lock(&shared->mutex);
            shared->port = server.serverPort();
            shared->loop = &loop;
        }
        ready->set_value(QString());
        loop.exec();
        {
            // The loop is about to leave the stack. Clearing the pointer under the mutex means
            // that stop() either posted before this or finds null.
            QMutexLocker lock(&shared->mutex);
            shared->loop = nullptr;
        }
        server.close();
        for (QTcpSocket *s : server.findChildren<QTcpSocket *>())
            s->abort();
        // Sockets are children of the server and go with it.
        qDeleteAll(server.children());
        // Comes after the connections have been deleted, since they hold the same handle.
        sqlite3_close(db);
    });
    m_shared->thread->start();
    // Blocks until the thread has kept its promise. Each way through the thread does so exactly
    // once, and a new early return there must do it too, or this line would not get its answer.
    const QString failure = result.get();
    if (!failure.isEmpty()) {
        m_shared->thread->wait();
        delete m_shared->thread;
        m_shared->thread = nullptr;
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

// Ends the thread and waits for it. Calling it without a running peer does nothing, so the
// destructor may call it after an explicit stop.
void TdsPeer::stop()
{
    if (!m_shared->thread)
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        // The call is queued because the loop may not be running yet: a direct quit() before
        // exec() would be lost, while a queued one waits for it. The pointer is null if the
        // lifetime has run out, and then there is just the thread to wait for.
        if (m_shared->loop)
            QMetaObject::invokeMethod(m_shared->loop.data(), &QEventLoop::quit, Qt::QueuedConnection);
    }
    // The lock has to be released by now, as the thread takes the same mutex to clear the loop
    // pointer. Waiting with the lock held would block both threads for good.
    m_shared->thread->wait();
    delete m_shared->thread;
    // Lets start() run again. The log and the counts stay in the shared state and can still be
    // read after the peer has stopped.
    m_shared->thread = nullptr;
}

quint16 TdsPeer::port() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->port;
}

// Returns a copy made under the lock, so the caller can go through it while the peer keeps adding
// requests.
QVector<Request> TdsPeer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requests;
}

QVector<Login> TdsPeer::logins() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->logins;
}

// Counts the different message numbers in the log: three calls sent in one message are three
// requests but one round trip. Prelogin and login are not logged as requests and do not count.
int TdsPeer::roundTrips() const
{
    QMutexLocker lock(&m_shared->mutex);
    QSet<int> messages;
    for (const Request &r : m_shared->requests)
        messages.insert(r.message);
    return int(messages.size());
}

// Empties the log and the byte counts, for measuring one step of a test. The message counter runs
// on, so numbers from before and after do not collide.
void TdsPeer::clearLog()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->requests.clear();
    m_shared->logins.clear();
    m_shared->bytesIn.clear();
    m_shared->bytesOut.clear();
}

// Bytes as read from the socket, packet and frame headers included. A connection that sent nothing
// since the last clearLog() gives 0.
qint64 TdsPeer::bytesReceived(int connection) const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->bytesIn.value(connection);
}

// Counts bytes when they are handed to the socket, with the packet and frame headers that send()
// adds.
qint64 TdsPeer::bytesSent(int connection) const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->bytesOut.value(connection);
}

// The texts in the order they were logged. Entries without a text, such as cancels and transaction
// requests, are left out, so the positions do not match those in requests().
QStringList TdsPeer::statements() const
{
    QStringList out;
    for (const Request &r : requests()) {
        if (!r.text.isEmpty())
            out << r.text;
    }
    return out;
}
