/*
 * Builds the shared connection and the data sets that read the plan, the weeks, the resources and
 * the orders. Small helpers describe the source, columns and parameters of a set, so that sets
 * created separately agree on them. The constructor wires up the connection before any set is
 * given it, and neither opens the connection nor runs a statement. The create functions hand out
 * further sets on the same connection; the caller fills in what parameters remain and opens them.
 */
#include "data/Datamodule.h"

#include "data/Connection.h"
#include "data/ConnectionProfile.h"
#include "data/SqlTexts.h"

// Null before a Tdm is constructed and again after the current one is destroyed.
Tdm *dm = nullptr;

namespace {

// Shared by the module's own set and the ones made on request, which differ in name and owner. The
// name matters because it starts the set's contract errors and so tells which copy failed. @datum
// gets no value here, so the caller sets it before opening.
DataSet *newResourceDatasource(Connection *connection, const QString &name, QObject *owner)
{
    DataSetSource src;
    src.kind = DataSetSource::StoredProc;
    src.procedureName = QStringLiteral("ResourceDatasource");
    return new DataSet(connection, name, src,
                       {
                           {QStringLiteral("Id"), FieldType::Integer},
                           {QStringLiteral("Namn"), FieldType::String},
                       },
                       {
                           {QStringLiteral("@RETURN_VALUE"), FieldType::Integer, true},
                           {QStringLiteral("@datum"), FieldType::DateTime},
                       },
                       owner);
}

// The plan statements' source: a move writes through it as through qryPlanering.
DataSetSource planningSource(const QString &sqlServerText, const QString &sqliteText)
{
    DataSetSource src;
    src.kind = DataSetSource::Query;
    src.sqlServerText = sqlServerText;
    src.sqliteText = sqliteText;
    // The table, key and where fields drive the conditional update. For example, moving row Id 7
    // from ResursId 3 to 4 runs UPDATE Planering SET ResursId = 4 WHERE Id = 7 AND Starttid,
    // Sluttid and ResursId = 3 as last read. If another planner has moved the row meanwhile, no
    // row matches and the write ends in a ConflictError with nothing stored.
    src.updateTable = QStringLiteral("Planering");
    src.keyField = QStringLiteral("Id");
    // Several planners share the plan: a move stores only over the
    // placement this program last knew, never over someone else's.
    src.whereFields = {QStringLiteral("Starttid"), QStringLiteral("Sluttid"), QStringLiteral("ResursId")};
    // Both columns are declared as String in planningFields, so they must be named here to be
    // treated as texts holding date-times.
    src.dateTimeTexts = {QStringLiteral("Starttid"), QStringLiteral("Sluttid")};
    return src;
}

// The plan of some weeks: its rows in the order of their keys, as the
// whole plan's statement gives them from the table, so that a board places
// them (and meets a text it cannot read) in the same order.
DataSetSource periodSource()
{
    DataSetSource src = planningSource(SqlTexts::qryPlaneringPeriodSqlServer(), SqlTexts::qryPlaneringPeriodSqlite());
    src.keyOrdered = true;
    return src;
}

// The column list of the plan sets made in this module. Because they share it, a column has the
// same index in each of them; a change here must suit the period, whole-plan and search statements
// in both SQL dialects.
QVector<FieldDef> planningFields()
{
    return {
        {QStringLiteral("Starttid"), FieldType::String},
        {QStringLiteral("Sluttid"), FieldType::String},
        {QStringLiteral("Beteckning"), FieldType::String},
        {QStringLiteral("Color"), FieldType::String},
        {QStringLiteral("Destination"), FieldType::Integer},
        {QStringLiteral("Hint"), FieldType::String},
        {QStringLiteral("Avrapporterad"), FieldType::DateTime},
        {QStringLiteral("Id"), FieldType::AutoInc, true},
        {QStringLiteral("OrderhuvudId"), FieldType::Integer},
        {QStringLiteral("ResursId"), FieldType::SmallInt},
        {QStringLiteral("OrderradAvrapporteradAntal"), FieldType::Integer, true},
        {QStringLiteral("OrderradAntal"), FieldType::Integer, true},
    };
}

// FRAN and TILL may stay unset, which leaves that side of the period open. createAndring declares
// the same two names, so one range can be given to both sets.
QVector<ParamDef> periodParams()
{
    return {
        {QStringLiteral("VISAALLA"), FieldType::Boolean},
        {QStringLiteral("FRAN"), FieldType::DateTime},
        {QStringLiteral("TILL"), FieldType::DateTime},
    };
}

} // namespace

// The settings are loaded in the initializer list because the connection's parameters below are
// derived from them.
Tdm::Tdm(const QStringList &args, const QString &programFolder, QObject *parent)
    : QObject(parent), m_args(args), m_programFolder(programFolder),
      m_settings(AppSettings::load(programFolder))
{
    dm = this;
    setObjectName(QStringLiteral("dm"));

    FDConnection1 = new Connection(this);
    FDConnection1->setObjectName(QStringLiteral("FDConnection1"));
    FDConnection1->Params = ConnectionProfile::builtInParams(m_settings);
    FDConnection1->LoginPrompt = false;
    // Writes through the data sets take their lock wait and answer timeout from the settings held
    // by the connection, so they must be handed over before a set posts.
    FDConnection1->setSettings(m_settings);
    FDConnection1->setProgramFolder(programFolder);
    // The handler captures this module, so the connection must not report errors once the module
    // is gone.
    FDConnection1->setOnError([this](const QString &message) { FDConnection1Error(message); });

    // The plan of the weeks the boards show ("Fran", "Till"), the whole
    // plan while they are not set: the same rows as the contract's statement.
    qryPlanering = new DataSet(FDConnection1, QStringLiteral("qryPlanering"),
                               periodSource(),
                               planningFields(), periodParams(), this);
    // Parameter names are matched without regard to case, so this is the same parameter as
    // "VisaAlla". It is set explicitly so that the statement gets false and not a null.
    qryPlanering->setParam(QStringLiteral("VISAALLA"), false);
    {
        DataSetSource src;
        src.kind = DataSetSource::Query;
        src.sqlServerText = SqlTexts::qryVeckaSqlServer();
        src.sqliteText = SqlTexts::qryVeckaSqlite();
        qryVecka = new DataSet(FDConnection1, QStringLiteral("qryVecka"), src,
                               {
                                   {QStringLiteral("ID"), FieldType::Integer},
                                   {QStringLiteral("Beteckning"), FieldType::String},
                                   {QStringLiteral("Kortbeteckning"), FieldType::String},
                                   {QStringLiteral("Arbetsstart"), FieldType::String},
                                   {QStringLiteral("Arbetsslut"), FieldType::String},
                                   {QStringLiteral("AntalArbetstimmar"), FieldType::Integer, true},
                               },
                               {}, this);
    }
    spResourceDatasource = newResourceDatasource(FDConnection1, QStringLiteral("spResourceDatasource"), this);
    // A DataSource is no QObject and has no parent to delete it, so the unique_ptr members own the
    // two links. The public pointers below only borrow them and end with the module.
    m_dsoPlanering = std::make_unique<DataSource>(qryPlanering);
    m_dsoResourceDatasource = std::make_unique<DataSource>(spResourceDatasource);
    dsoPlanering = m_dsoPlanering.get();
    dsoResourceDatasource = m_dsoResourceDatasource.get();
}

Tdm::~Tdm()
{
    // The connection is a child object, deleted later by QObject's destructor. Closing it here
    // happens while the members its error handler can reach still exist.
    FDConnection1->close();
    // If a later Tdm has taken over the global pointer, destroying this one must leave it alone.
    if (dm == this)
        dm = nullptr;
}

DataSet *Tdm::createResourceDatasource(const QString &name, QObject *owner) const
{
    return newResourceDatasource(FDConnection1, name, owner);
}

DataSet *Tdm::createOrderKvarAttTillverka(QObject *owner) const
{
    DataSetSource src;
    src.kind = DataSetSource::StoredProc;
    // The three-part name gives database, schema and procedure, so SQL Server finds it whichever
    // database the connection is currently using.
    src.procedureName = QStringLiteral("Tavik.dbo.OrderKvarAttTillverka");
    return new DataSet(FDConnection1, QStringLiteral("spOrderKvarAttTillverka"), src,
                       {
                           {QStringLiteral("Positionnummer"), FieldType::Integer},
                           {QStringLiteral("Artikelnummer"), FieldType::String},
                           {QStringLiteral("Beteckning"), FieldType::String},
                           {QStringLiteral("antal"), FieldType::Bcd},
                           {QStringLiteral("BockritningFinns"), FieldType::Boolean},
                           {QString::fromUtf8("Förnamn"), FieldType::String},
                           {QStringLiteral("Orderid"), FieldType::Integer, true},
                           {QStringLiteral("Kundnamn"), FieldType::FixedChar, true},
                           {QString::fromUtf8("Godsmärke"), FieldType::String},
                           {QStringLiteral("radnr"), FieldType::Integer},
                       },
                       {
                           {QStringLiteral("@RETURN_VALUE"), FieldType::Integer, true},
                           {QStringLiteral("@Orderid"), FieldType::Integer},
                           {QStringLiteral("@VisaAvrapporterade"), FieldType::Boolean},
                       },
                       owner);
}

// Takes its source, fields and parameters from the same helpers as qryPlanering, which keeps both
// on one statement. It has parameter values of its own, so another period can be read without
// moving the one the boards show.
DataSet *Tdm::createPlaneringPeriod(QObject *owner) const
{
    auto *set = new DataSet(FDConnection1, QStringLiteral("qryPlaneringPeriod"),
                            periodSource(),
                            planningFields(), periodParams(), owner);
    set->setParam(QStringLiteral("VISAALLA"), false);
    return set;
}

// Declares VISAALLA alone: setting FRAN or TILL on this set throws "Parameter '<name>' not found".
DataSet *Tdm::createPlaneringHela(QObject *owner) const
{
    auto *set = new DataSet(FDConnection1, QStringLiteral("qryPlaneringHela"),
                            planningSource(SqlTexts::qryPlaneringSqlServer(), SqlTexts::qryPlaneringSqlite()),
                            planningFields(), {{QStringLiteral("VISAALLA"), FieldType::Boolean}}, owner);
    set->setParam(QStringLiteral("VISAALLA"), false);
    return set;
}

// Names no update table or key, since its row holds figures about the plan and is no planning row
// to write back.
DataSet *Tdm::createAndring(QObject *owner) const
{
    DataSetSource src;
    src.kind = DataSetSource::Query;
    src.sqlServerText = SqlTexts::qryAndringSqlServer();
    src.sqliteText = SqlTexts::qryAndringSqlite();
    return new DataSet(FDConnection1, QStringLiteral("qryAndring"), src,
                       {
                           {QStringLiteral("Antal"), FieldType::Integer},
                           {QStringLiteral("Summa"), FieldType::Integer},
                           {QStringLiteral("Rapporterade"), FieldType::Integer},
                       },
                       {
                           {QStringLiteral("FRAN"), FieldType::DateTime},
                           {QStringLiteral("TILL"), FieldType::DateTime},
                       },
                       owner);
}

// Uses the planning source and fields, so a row found here can be moved under the same conflict
// check as one on the boards.
DataSet *Tdm::createPlaneringSok(QObject *owner) const
{
    auto *set = new DataSet(FDConnection1, QStringLiteral("qryPlaneringSok"),
                            planningSource(SqlTexts::qryPlaneringSokSqlServer(), SqlTexts::qryPlaneringSokSqlite()),
                            planningFields(),
                            {
                                {QStringLiteral("VISAALLA"), FieldType::Boolean},
                                {QStringLiteral("ORDERNUMMER"), FieldType::Integer},
                                {QStringLiteral("LIKEMONSTER"), FieldType::String},
                                {QStringLiteral("GLOBMONSTER"), FieldType::String},
                                {QStringLiteral("ANTAL"), FieldType::Integer},
                            },
                            owner);
    set->setParam(QStringLiteral("VISAALLA"), false);
    set->setParam(QStringLiteral("ANTAL"), kSokRows);
    // Starts the set with an empty search, so opening it before a text is given finds nothing.
    setSokText(set, QString());
    return set;
}

// The set must declare all three search parameters, as createPlaneringSok does, or setParam
// throws. The new text takes effect at the next fetch; rows already read stay.
void Tdm::setSokText(DataSet *set, const QString &text)
{
    // As the find among read rows: the text trimmed; the order number as
    // the board writes it, so "0100" is no order number.
    const QString q = text.trimmed();
    bool isNumber = false;
    const int number = q.toInt(&isNumber);
    // Converting back rejects other spellings of a number: " 100 " is trimmed to "100" and passes,
    // while "0100" and "+100" both read as 100 and fail. Text beyond the range of int already
    // failed in toInt. A rejected text still goes into the two patterns below.
    isNumber = isNumber && QString::number(number) == q;
    set->setParam(QStringLiteral("ORDERNUMMER"), isNumber ? QVariant(number) : QVariant());
    // An empty text gives null, not a pattern, because a pattern for containing nothing would
    // match every designation. Both patterns are filled whichever dialect the connection uses.
    set->setParam(QStringLiteral("LIKEMONSTER"), q.isEmpty() ? QVariant() : QVariant(SqlTexts::likeContainsPattern(q)));
    set->setParam(QStringLiteral("GLOBMONSTER"), q.isEmpty() ? QVariant() : QVariant(SqlTexts::globContainsPattern(q)));
}
