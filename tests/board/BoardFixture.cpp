/*
 * Sets up a SQLite database file with the program's tables and connects it to a DaySource, so that
 * board tests can add rows, open the data and look at what was stored. Two connections lead to the
 * same file: a raw one for the schema, the inserts and stored(), and the program's own conn,
 * through which the planning and resources data sets work. wire() ties those data sets and the
 * event handlers to a source; open() then starts the reading, and refresh() repeats it for
 * planning. Failures in setup end the whole test program through qFatal.
 */
#include "tests/board/BoardFixture.h"

#include "board/DaySource.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/funclib.h"
#include "db/ContractSchema.h"
#include "planner/PlanningItem.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {
// Numbers the raw connections. Their names are shared by the whole process, and adding a second
// one under the same name would replace the first.
int g_fixtures = 0;
}

BoardFixture::BoardFixture()
    : m_raw(QStringLiteral("board-fixture-%1").arg(++g_fixtures))
{
    path = dir.filePath(QStringLiteral("board.db"));
    {
        // The handle lives in this block only, but the connection stays registered under m_raw and
        // is fetched by that name from here on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_raw);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(path));
    }
    try {
        // The false means that the connection is not to be opened on lookup; it is already open.
        ContractSchema::create(QSqlDatabase::database(m_raw, false));
    } catch (const AppError &e) {
        qFatal("cannot create the schema: %s", qPrintable(e.message()));
    }

    // Every row, counted as the program counts an order's rows.
    DataSetSource ps;
    // An order with five rows, two of them dated, gives 2 and 5 on each of its planning rows.
    // Without an order both counts are 0, since a comparison with NULL matches nothing.
    ps.sqliteText = QStringLiteral(
        "SELECT p.Id, p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.OrderhuvudId, p.ResursId,"
        " (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId)"
        " AS OrderradAvrapporteradAntal,"
        " (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId) AS OrderradAntal"
        " FROM Planering p ORDER BY p.Id");
    ps.updateTable = QStringLiteral("Planering");
    ps.keyField = QStringLiteral("Id");
    // Parsed where read, as the program's planning set does.
    ps.dateTimeTexts = QStringList{QStringLiteral("Starttid"), QStringLiteral("Sluttid")};
    planning = std::make_unique<DataSet>(
        &conn, QStringLiteral("qryPlanering"), ps,
        QVector<FieldDef>{{QStringLiteral("Id"), FieldType::Integer, true},
                          {QStringLiteral("Starttid"), FieldType::String},
                          {QStringLiteral("Sluttid"), FieldType::String},
                          {QStringLiteral("Beteckning"), FieldType::String},
                          {QStringLiteral("Color"), FieldType::String},
                          {QStringLiteral("OrderhuvudId"), FieldType::Integer},
                          {QStringLiteral("ResursId"), FieldType::SmallInt},
                          {QStringLiteral("OrderradAvrapporteradAntal"), FieldType::Integer, true},
                          {QStringLiteral("OrderradAntal"), FieldType::Integer, true}});
    DataSetSource rs;
    // The resources in use on the board's first day (not the procedure's whole week).
    rs.sqliteText = QStringLiteral("SELECT Id, Namn FROM Resurs WHERE :datum IS NULL OR "
                                   "(GiltigFran <= date(:datum) AND (GiltigTill IS NULL OR GiltigTill >= date(:datum)))"
                                   " ORDER BY Sortering");
    resources = std::make_unique<DataSet>(
        &conn, QStringLiteral("spResourceDatasource"), rs,
        QVector<FieldDef>{{QStringLiteral("Id"), FieldType::Integer}, {QStringLiteral("Namn"), FieldType::String}},
        QVector<ParamDef>{{QStringLiteral("@datum"), FieldType::DateTime}});
    dsoPlanning.setDataSet(planning.get());
    dsoResources.setDataSet(resources.get());
    conn.Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + path};
    // Messages are kept for the test to examine. The handler holds this, so the fixture must stay
    // where it was built.
    conn.setOnError([this](const QString &message) { connectionErrors << message; });
}

BoardFixture::~BoardFixture()
{
    // The data sets were given the address of conn and so go before it is closed. The raw
    // connection is removed last.
    planning.reset();
    resources.reset();
    conn.close();
    QSqlDatabase::removeDatabase(m_raw);
}

// Binds the values to the question marks in order. A failure ends the run at once, so callers need
// no check.
void BoardFixture::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(QSqlDatabase::database(m_raw, false));
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(q.lastError().text()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// The date to is the first day the resource is no longer valid, while the table holds the last
// valid day: 2026-12-15 is stored as 2026-12-14. Without from the validity starts in 1900, and
// without to the end is NULL.
void BoardFixture::addResource(int id, const QString &name, int sort, const QDate &from, const QDate &to)
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    const QVariant f = from.isValid() ? from.toString(day) : QStringLiteral("1900-01-01");
    const QVariant t = to.isValid() ? QVariant(to.addDays(-1).toString(day)) : QVariant(QMetaType::fromType<QString>());
    exec(QStringLiteral("INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran, GiltigTill) VALUES (?, ?, ?, ?, ?)"),
         {id, name, sort, f, t});
}

// An invalid orderId means a row without an order, which must then have both counts 0. The times
// are stored as the texts given, with no check of their format.
void BoardFixture::addRow(int id, const QString &start, const QString &end, int resursId, const QString &beteckning,
                          const QVariant &orderId, const QString &color, int reported, int total)
{
    if (orderId.isValid()) {
        // The counts belong to the order: its first row writes its order
        // rows, and every other row of it must ask for the same.
        QSqlQuery q(QSqlDatabase::database(m_raw, false));
        // count(avrapporteradDatum) skips NULL, so one query gives both the total and the reported
        // rows.
        q.prepare(QStringLiteral("SELECT count(*), count(avrapporteradDatum) FROM OrderRad WHERE orderid = ?"));
        q.addBindValue(orderId);
        if (!q.exec() || !q.next())
            qFatal("cannot count order rows: %s", qPrintable(q.lastError().text()));
        const int rows = q.value(0).toInt();
        const int done = q.value(1).toInt();
        q.finish();
        if (rows == 0) {
            // The first rows are the reported ones: with 2 of 5, rows 1 and 2 get a date and 3 to
            // 5 get NULL.
            for (int radnr = 1; radnr <= total; ++radnr)
                exec(QStringLiteral("INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES (?, ?, 'X', ?)"),
                     {orderId, radnr,
                      radnr <= reported ? QVariant(QStringLiteral("2026-12-01 12:00:00")) : QVariant(QMetaType::fromType<QString>())});
        } else if (rows != total || done != reported) {
            // If the first row of an order asked for 2 of 5, a later one asking for 3 of 5 ends
            // here, since both would show the same counts from the table.
            qFatal("order %s has %d of %d rows reported, not %d of %d", qPrintable(orderId.toString()), done, rows, reported, total);
        }
    } else if (total != 0 || reported != 0) {
        qFatal("row %d: counts without an order", id);
    }
    // A null color is stored as NULL, but an empty one as an empty text.
    exec(QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
         {id, start, end, beteckning, color.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(color),
          orderId.isValid() ? orderId : QVariant(QMetaType::fromType<int>()), resursId});
}

// Reads over the raw connection, so it shows what has reached the database and not what a data set
// holds. The order is start, end, resource; the list is empty if there is no such row.
QStringList BoardFixture::stored(int id)
{
    QSqlQuery q(QSqlDatabase::database(m_raw, false));
    q.prepare(QStringLiteral("SELECT Starttid, Sluttid, ResursId FROM Planering WHERE Id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

void BoardFixture::open()
{
    conn.open();
    resources->open();
    planning->open();
}

// Runs the planning query again to pick up rows changed through exec. The resources are left as
// they are.
void BoardFixture::refresh()
{
    planning->close();
    planning->open();
}

// The source must not be used after the fixture is gone: it keeps the addresses of the two data
// sources, and two of the handlers hold this.
void BoardFixture::wire(DaySource *source)
{
    source->AutoHeaderUpdate = true;
    source->StartTimeField = QStringLiteral("Starttid");
    source->EndTimeField = QStringLiteral("Sluttid");
    source->KeyField = QStringLiteral("Id");
    source->ResourceField = QStringLiteral("ResursId");
    source->ResourceIDField = QStringLiteral("Id");
    source->ResourceNameField = QStringLiteral("Namn");
    source->setDataSource(&dsoPlanning);
    source->setResourceDataSource(&dsoResources);
    source->OnBeforeItemsRead = [this](DaySource *sender) {
        ++beforeReads;
        // The set is closed while its date changes and opened again, so that the query runs for
        // the new day.
        resources->close();
        resources->setParam(QStringLiteral("@Datum"), wallClock(sender->Day()));
        resources->open();
        // Must come after the opening, because the count is that of the resources valid on the day
        // shown.
        sender->setNumberOfResources(resources->recordCount());
    };
    source->OnFieldsToItem = [this](DaySource *, const DataRow &fields, PlannerItem *item) {
        ++fieldsToItem;
        planningRowToItem(fields, item);
    };
    // Turns the times into the storage text because planning has these two columns as strings. The
    // resource is not written here.
    source->OnTimeToFields = [](DaySource *, DataSet *fields, const QDateTime &dtS, const QDateTime &dtE) {
        fields->setValue(QStringLiteral("Starttid"), DateTimeToStorageText(dtS));
        fields->setValue(QStringLiteral("Sluttid"), DateTimeToStorageText(dtE));
    };
}
