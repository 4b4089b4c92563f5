#include "data/SqlTexts.h"

QStringList SqlTexts::qryPlaneringSqlServerLines()
{
    return {
        QStringLiteral("Select "),
        QStringLiteral("  p.Starttid,"),
        QStringLiteral("  p.Sluttid,"),
        QStringLiteral("  p.Beteckning,"),
        QStringLiteral("  p.Color,"),
        QStringLiteral("  p.Destination,"),
        QStringLiteral("  p.Hint,"),
        QStringLiteral("  p.Avrapporterad,"),
        QStringLiteral("  p.Id,"),
        QStringLiteral("  p.OrderhuvudId,"),
        QStringLiteral("  p.ResursId,"),
        QStringLiteral("OrderradAvrapporteradAntal = (Select count(*) from OrderRad where  avrapporteradDatum is not null and orderid = p.OrderhuvudId )"),
        QStringLiteral(",OrderradAntal = (Select count(*) from OrderRad where  orderid = p.OrderhuvudId )"),
        QString(),
        QStringLiteral("--,Fritext = NULL -- (select fritext from orderhuvud where id = p.OrderHuvudId)"),
        QStringLiteral("from"),
        QString(),
        QStringLiteral("Planering p"),
        QString(),
        QStringLiteral("where "),
        QStringLiteral(":VisaAlla = 1"),
        QString(),
        QStringLiteral("or"),
        QString(),
        QStringLiteral("(Select count(*) from OrderRad where  avrapporteradDatum is not null and orderid = p.OrderhuvudId) < "),
        QStringLiteral("\t\t(Select count(*) from OrderRad where  orderid = p.OrderhuvudId) "),
        QString(),
        QString(),
        QString(),
    };
}

QStringList SqlTexts::qryVeckaSqlServerLines()
{
    return {
        QStringLiteral("SELECT ID,[Beteckning]"),
        QStringLiteral("      ,[Kortbeteckning]"),
        QStringLiteral("      ,[Arbetsstart]"),
        QStringLiteral("      ,[Arbetsslut]"),
        QString(),
        QStringLiteral(",datediff(hh,Arbetsstart,Arbetsslut) AntalArbetstimmar"),
        QStringLiteral(" "),
        QStringLiteral("FROM [Tavik].[dbo].[Veckodagar]"),
        QStringLiteral("order by Id"),
        QString(),
    };
}

QString SqlTexts::qryPlaneringSqlServer()
{
    return qryPlaneringSqlServerLines().join(QLatin1Char('\n'));
}

QString SqlTexts::qryVeckaSqlServer()
{
    return qryVeckaSqlServerLines().join(QLatin1Char('\n'));
}

QString SqlTexts::qryPlaneringSqlite()
{
    return QStringLiteral(
        "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,\n"
        "  p.Id, p.OrderhuvudId, p.ResursId,\n"
        "  (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId) AS OrderradAvrapporteradAntal,\n"
        "  (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId) AS OrderradAntal\n"
        "FROM Planering p\n"
        "WHERE :VisaAlla = 1\n"
        "  OR (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId)\n"
        "     < (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId)");
}

QString SqlTexts::qryVeckaSqlite()
{
    // The hour difference counts hour boundaries crossed, as the server's datediff does.
    return QStringLiteral(
        "SELECT ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut,\n"
        "  CAST(substr(Arbetsslut, 1, 2) AS INTEGER) - CAST(substr(Arbetsstart, 1, 2) AS INTEGER) AS AntalArbetstimmar\n"
        "FROM Veckodagar\n"
        "ORDER BY ID");
}

// A start or end text is taken as a time only when it is the storage form
// of a valid date-time: then text order is time order, and the client reads
// it to the same instant. SQLite's datetime() echoes an impossible date such
// as 2026-02-30 unless a modifier makes it compute, hence '+0 days'; year
// 0000 is SQLite's but no date to the client. On SQL Server the text must
// survive a round trip through datetime2.
//
// The rows come in two parts. The jobs in storage form that reach the range
// are found through IX_Planering_Sluttid_Starttid from the range's first day
// on; a range without a first day or a last starts at the first text or has
// no end. Every other text can stand for any time, and no order of the
// texts sets it apart from the rest: SQLite finds those jobs through a
// partial index that holds them alone (IX_Planering_Udda_Tider, whose
// condition is the second part's, word for word); SQL Server reads
// IX_Planering_Sluttid_Starttid through, checking both texts of every job,
// which on a large plan is most of the statement's work. The statement
// asks no order: the program puts the rows in key order as it reads them
// (DataSetSource::keyOrdered). Asked to order by p.Id, SQLite reads all of
// Planering in key order to spare itself the sort of a few thousand rows.
QString SqlTexts::qryPlaneringPeriodSqlServer()
{
    return QStringLiteral(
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
        "where :VisaAlla = 1 or r.Avrapporterade < r.Antal");
}

QString SqlTexts::qryPlaneringPeriodSqlite()
{
    // The order rows are counted for the chosen jobs' orders only: SQLite
    // would otherwise count all of OrderRad before the join.
    return QStringLiteral(
        "WITH Urval (Id) AS (\n"
        "  SELECT Id FROM Planering\n"
        "  WHERE Sluttid >= coalesce(:Fran, '') AND (:Till IS NULL OR Starttid < :Till)\n"
        "    AND coalesce(Starttid >= '0001' AND datetime(Starttid, '+0 days') = Starttid, 0)\n"
        "    AND coalesce(Sluttid >= '0001' AND datetime(Sluttid, '+0 days') = Sluttid, 0)\n"
        "  UNION ALL\n"
        "  SELECT Id FROM Planering\n"
        "  WHERE NOT (coalesce(Starttid >= '0001' AND datetime(Starttid, '+0 days') = Starttid, 0)\n"
        "             AND coalesce(Sluttid >= '0001' AND datetime(Sluttid, '+0 days') = Sluttid, 0))\n"
        ")\n"
        "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,\n"
        "  p.Id, p.OrderhuvudId, p.ResursId,\n"
        "  coalesce(r.Avrapporterade, 0) AS OrderradAvrapporteradAntal,\n"
        "  coalesce(r.Antal, 0) AS OrderradAntal\n"
        "FROM Urval u\n"
        "JOIN Planering p ON p.Id = u.Id\n"
        "LEFT JOIN (SELECT orderid, sum(CASE WHEN avrapporteradDatum IS NOT NULL THEN 1 ELSE 0 END) AS Avrapporterade,\n"
        "                  count(*) AS Antal\n"
        "           FROM OrderRad\n"
        "           WHERE orderid IN (SELECT q.OrderhuvudId FROM Urval v JOIN Planering q ON q.Id = v.Id)\n"
        "           GROUP BY orderid) r ON r.orderid = p.OrderhuvudId\n"
        "WHERE :VisaAlla = 1 OR r.Avrapporterade < r.Antal");
}

QString SqlTexts::qryPlaneringSokSqlServer()
{
    return QStringLiteral(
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
        "order by p.Starttid, p.Id");
}

QString SqlTexts::qryPlaneringSokSqlite()
{
    return QStringLiteral(
        "WITH Traffar (Id) AS (\n"
        "  SELECT Id FROM Planering WHERE OrderhuvudId = :Ordernummer\n"
        "  UNION\n"
        "  SELECT Id FROM Planering WHERE Beteckning GLOB :Globmonster\n"
        ")\n"
        "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Destination, p.Hint, p.Avrapporterad,\n"
        "  p.Id, p.OrderhuvudId, p.ResursId,\n"
        "  coalesce(r.Avrapporterade, 0) AS OrderradAvrapporteradAntal,\n"
        "  coalesce(r.Antal, 0) AS OrderradAntal\n"
        "FROM Traffar t\n"
        "JOIN Planering p ON p.Id = t.Id\n"
        "LEFT JOIN (SELECT orderid, sum(CASE WHEN avrapporteradDatum IS NOT NULL THEN 1 ELSE 0 END) AS Avrapporterade,\n"
        "                  count(*) AS Antal\n"
        "           FROM OrderRad\n"
        "           WHERE orderid IN (SELECT q.OrderhuvudId FROM Traffar v JOIN Planering q ON q.Id = v.Id)\n"
        "           GROUP BY orderid) r ON r.orderid = p.OrderhuvudId\n"
        "WHERE :VisaAlla = 1 OR r.Avrapporterade < r.Antal\n"
        "ORDER BY p.Starttid, p.Id\n"
        "LIMIT :Antal");
}

QString SqlTexts::likeContainsPattern(const QString &text)
{
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern + QLatin1Char('%');
}

QString SqlTexts::globContainsPattern(const QString &text)
{
    QString pattern = QStringLiteral("*");
    for (const char32_t c : text.toUcs4()) {
        if (c == U'*' || c == U'?' || c == U'[') {
            pattern += QLatin1Char('[') + QChar(c) + QLatin1Char(']');
            continue;
        }
        QList<char32_t> forms{c};
        for (const char32_t f : {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c), QChar::toCaseFolded(c)}) {
            if (!forms.contains(f))
                forms.append(f);
        }
        const QString chars = QString::fromUcs4(forms.constData(), forms.size());
        pattern += forms.size() == 1 ? chars : QLatin1Char('[') + chars + QLatin1Char(']');
    }
    return pattern + QLatin1Char('*');
}

namespace {
QString updateStatement(const SqlTexts::ConditionalUpdate &u)
{
    QStringList sets;
    for (const QString &c : u.setColumns)
        sets << c + QStringLiteral(" = ?");
    QStringList where{u.keyColumn + QStringLiteral(" = ?")};
    for (const QString &c : u.compareColumns)
        where << c + QStringLiteral(" = ?");
    for (const QString &c : u.nullColumns)
        where << c + QStringLiteral(" IS NULL");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(u.table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
}
}

QString SqlTexts::conditionalUpdateSqlite(const ConditionalUpdate &u)
{
    // The wait for a lock is the connection's busy timeout.
    return updateStatement(u);
}

QString SqlTexts::conditionalUpdateSqlServer(const ConditionalUpdate &u, int lockTimeoutMs)
{
    // SET LOCK_TIMEOUT outlives the batch on a plain connection: the batch
    // puts back the server's default (wait for ever) itself, also after a
    // lock timeout, which ends the statement and not the batch.
    return QStringLiteral("SET LOCK_TIMEOUT %1;\n%2;\nSET LOCK_TIMEOUT -1;")
        .arg(QString::number(qMax(0, lockTimeoutMs)), updateStatement(u));
}

QString SqlTexts::rowCountByKey(const QString &table, const QString &keyColumn)
{
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, keyColumn);
}

QString SqlTexts::qryAndringSqlServer()
{
    return QStringLiteral(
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
        "                    and orderid in (select OrderhuvudId from Urval))");
}

QString SqlTexts::qryAndringSqlite()
{
    return QStringLiteral("SELECT data_version AS Antal, 0 AS Summa, 0 AS Rapporterade FROM pragma_data_version");
}
