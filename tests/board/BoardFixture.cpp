#include "BoardFixture.h"

#include "DaySource.h"
#include "PlannerItem.h"
#include "PlanningItem.h"
#include "funclib.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {
int g_fixtures = 0;
}

BoardFixture::BoardFixture()
    : m_raw(QStringLiteral("board-fixture-%1").arg(++g_fixtures))
{
    path = dir.filePath(QStringLiteral("board.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_raw);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(path));
    }
    exec(QStringLiteral("CREATE TABLE Planering (Id INTEGER PRIMARY KEY, Starttid VARCHAR(50) NOT NULL, "
                        "Sluttid VARCHAR(50) NOT NULL, Beteckning VARCHAR(100), Color VARCHAR(10), "
                        "OrderhuvudId INT, ResursId SMALLINT NOT NULL, Reported INT NOT NULL DEFAULT 0, "
                        "Total INT NOT NULL DEFAULT 0)"));
    exec(QStringLiteral("CREATE TABLE Resurs (Id INT NOT NULL, Namn VARCHAR(10), Sort INT, "
                        "ValidFrom VARCHAR(20), ValidTo VARCHAR(20))"));

    DataSetSource ps;
    ps.sqliteText = QStringLiteral(
        "SELECT Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId, "
        "Reported AS OrderradAvrapporteradAntal, Total AS OrderradAntal FROM Planering ORDER BY Id");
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
    rs.sqliteText = QStringLiteral("SELECT Id, Namn FROM Resurs WHERE :datum IS NULL OR "
                                   "(ValidFrom <= :datum AND (ValidTo IS NULL OR ValidTo > :datum)) ORDER BY Sort");
    resources = std::make_unique<DataSet>(
        &conn, QStringLiteral("spResourceDatasource"), rs,
        QVector<FieldDef>{{QStringLiteral("Id"), FieldType::Integer}, {QStringLiteral("Namn"), FieldType::String}},
        QVector<ParamDef>{{QStringLiteral("@datum"), FieldType::DateTime}});
    dsoPlanning.setDataSet(planning.get());
    dsoResources.setDataSet(resources.get());
    conn.Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + path};
    conn.setOnError([this](const QString &message) { connectionErrors << message; });
}

BoardFixture::~BoardFixture()
{
    planning.reset();
    resources.reset();
    conn.close();
    QSqlDatabase::removeDatabase(m_raw);
}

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

void BoardFixture::addResource(int id, const QString &name, int sort, const QDate &from, const QDate &to)
{
    const QVariant f = from.isValid() ? QVariant(DateTimeToStorageText(wallClock(from))) : QVariant(QStringLiteral("1900-01-01 00:00:00"));
    const QVariant t = to.isValid() ? QVariant(DateTimeToStorageText(wallClock(to))) : QVariant(QMetaType::fromType<QString>());
    exec(QStringLiteral("INSERT INTO Resurs (Id, Namn, Sort, ValidFrom, ValidTo) VALUES (?, ?, ?, ?, ?)"),
         {id, name, sort, f, t});
}

void BoardFixture::addRow(int id, const QString &start, const QString &end, int resursId, const QString &beteckning,
                          const QVariant &orderId, const QString &color, int reported, int total)
{
    exec(QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId, "
                        "Reported, Total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {id, start, end, beteckning, color.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(color),
          orderId.isValid() ? orderId : QVariant(QMetaType::fromType<int>()), resursId, reported, total});
}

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

void BoardFixture::refresh()
{
    planning->close();
    planning->open();
}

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
        resources->close();
        resources->setParam(QStringLiteral("@Datum"), wallClock(sender->Day()));
        resources->open();
        sender->setNumberOfResources(resources->recordCount());
    };
    source->OnFieldsToItem = [this](DaySource *, const DataRow &fields, PlannerItem *item) {
        ++fieldsToItem;
        planningRowToItem(fields, item);
    };
    source->OnTimeToFields = [](DaySource *, DataSet *fields, const QDateTime &dtS, const QDateTime &dtE) {
        fields->setValue(QStringLiteral("Starttid"), DateTimeToStorageText(dtS));
        fields->setValue(QStringLiteral("Sluttid"), DateTimeToStorageText(dtE));
    };
}
