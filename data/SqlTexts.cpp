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
