/*
 * Fills a database with made-up workshop data around a given date, or makes a new SQLite file that
 * holds it. Generator plans in memory first: build() lays the fixed rows, the current and coming
 * weeks and then the past, numbers the orders and decides what is reported; write() inserts the
 * result in one transaction. Plan rows point to their order, resource and designation by position
 * in the generator's lists, so those lists are never reordered. Times are minutes from the current
 * week's Monday 00:00, negative before it, and become text only on writing. The random choices
 * come from one Rng that runs on from build() into write(), so the order of the draws shapes the
 * data.
 */
#include "db/DemoDb.h"

#include "core/AppError.h"
#include "db/ContractSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace DemoDb {

namespace {

struct Weekday
{
    int id;
    const char *name;
    const char *shortName;
    const char *start;
    const char *end;
};

// The hours must agree with kDayStart and dayEnd, which the scheduler goes by: 07:00 is minute
// 420, 16:00 minute 960 and Friday's 13:00 minute 780.
const Weekday kWeekdays[] = {
    {1, "Måndag", "Mån", "07:00", "16:00"},
    {2, "Tisdag", "Tis", "07:00", "16:00"},
    {3, "Onsdag", "Ons", "07:00", "16:00"},
    {4, "Torsdag", "Tor", "07:00", "16:00"},
    {5, "Fredag", "Fre", "07:00", "13:00"},
};

// Throws and so never returns, which is why the callers need no else after it.
[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw AppError(QStringLiteral("%1: %2").arg(what, error.text()));
}

// For statements that run once and have no values to bind. The message quotes only the first line
// of the statement.
void execSql(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(QStringLiteral("Could not run \"%1\"").arg(sql.section(QLatin1Char('\n'), 0, 0)), q.lastError());
}

// Prepares once, so that a table's writer can bind new values and call run() for each row.
QSqlQuery prepare(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        fail(QStringLiteral("Could not prepare \"%1\"").arg(sql), q.lastError());
    return q;
}

// Runs the query with the values bound at the moment. A value stays bound until it is replaced, so
// a caller must bind null where the row before held something.
void run(QSqlQuery &q)
{
    if (!q.exec())
        fail(QStringLiteral("Could not run \"%1\"").arg(q.lastQuery()), q.lastError());
}

// Runs body in one transaction; rolls back when it throws.
template<typename Body>
void inTransaction(QSqlDatabase &db, Body body)
{
    if (!db.isOpen())
        throw AppError(QStringLiteral("The demo database is not open"));
    if (!db.transaction())
        fail(QStringLiteral("Could not begin a transaction"), db.lastError());
    try {
        body();
    } catch (...) {
        // The queries local to body are destroyed by now, as the stack was unwound on the way
        // here, so none of them is still active during the rollback.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // Taken before the rollback, which may replace the connection's last error.
        const QSqlError error = db.lastError();
        db.rollback();
        fail(QStringLiteral("Could not commit"), error);
    }
}

// ------------------------------------------------------------ demo data

// splitmix64: small, fast, and the same sequence on every platform and library.
class Rng
{
public:
    // The added constant gives seed 0 a state other than zero, and the multiplication sets
    // neighbouring seeds far apart.
    explicit Rng(quint32 seed) : m_state(quint64(seed) * 0xD1B54A32D192ED03ull + 0x2545F4914F6CDD1Dull) {}
    // Moves the state on by a fixed step and returns a mixed copy of it. Each call uses up one
    // number, so adding, dropping or moving a draw anywhere changes the values drawn after it.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0); the modulo bias is far below anything visible here.
    int below(int n) { return int(next() % quint64(n)); }
    // True for percent of the hundred outcomes: chance(8) holds for 0 to 7, chance(0) for none and
    // chance(100) for all. It takes one draw whatever the result.
    bool chance(int percent) { return below(100) < percent; }

private:
    quint64 m_state;
};

constexpr int kDayMinutes = 24 * 60;
// 10080, in 64 bits, so that a week number times this is computed in 64 bits as well.
constexpr qint64 kWeekMinutes = 7 * kDayMinutes;
constexpr int kDayStart = 7 * 60;
// How far back generated history may reach before it is layered again.
constexpr int kHistoryWeeks = 1500;
// The order that starts first gets this id, and the others count up from it in sortAndNumber.
constexpr int kFirstOrderId = 10001;
// Pauses between jobs: up to 45 minutes in the weeks on the boards, up to six hours in older weeks.
constexpr int kBusyGapQuarters = 3;
constexpr int kPastGapQuarters = 24;

// The day counts from 0 for Monday, so 4 is Friday. Only 0 to 4 are working days; place() turns
// later days down before it asks.
int dayEnd(int day) { return day == 4 ? 13 * 60 : 16 * 60; }

// The values are in the order the work passes through the shop: scheduleWeek moves an order only
// to higher groups. They also index its startWeight and follow tables, so a new group needs a
// place in both.
enum Group { Cut, Bend, Weld, Assembly, Paint, GroupCount };

struct ResourceDef
{
    int id;
    const char *name; // at most 10 characters
    int sort;
    Group group;
    int fromWeek; // first and last week in use, relative to the current week
    int toWeek;
    const char *const *operations; // null-terminated
};

// The nullptr at the end of each list is what scheduleWeek counts up to when it draws an
// operation, and at least one text must come before it.
const char *const kLaserOps[] = {"Laserskärning", "Laserskärning rör", "Laserskärning tjockplåt", nullptr};
const char *const kPunchOps[] = {"Stansning", "Stansning och klippning", nullptr};
const char *const kBendOps[] = {"Bockning plåt", "Kantpressning", "Bockning profiler", nullptr};
const char *const kWeldOps[] = {"Svetsning ram", "Häftsvetsning", "TIG-svetsning rostfritt", "MIG-svetsning konsoler", nullptr};
const char *const kRobotOps[] = {"Robotsvetsning ram", "Robotsvetsning fästen", nullptr};
const char *const kAssemblyOps[] = {"Montering", "Slutmontage", "Montering beslag", "Provmontage", nullptr};
const char *const kPaintOps[] = {"Pulverlackering", "Blästring och lackering", "Förbehandling", nullptr};

// Marks a resource without a first week. writeFixedTables looks for exactly this value and writes
// the start of the longest history instead.
constexpr int kAlways = INT_MIN / 2;
// Marks a resource without a last week, written as a null GiltigTill.
constexpr int kForever = INT_MAX / 2;

// Stans was retired three weeks ago and Robotsvets comes into use the week
// after next, so the number of columns changes between weeks.
const ResourceDef kResources[] = {
    {1, "Laser 1", 10, Cut, kAlways, kForever, kLaserOps},
    {2, "Laser 2", 20, Cut, kAlways, kForever, kLaserOps},
    {3, "Stans", 25, Cut, kAlways, -3, kPunchOps},
    {4, "Kant 1", 30, Bend, kAlways, kForever, kBendOps},
    {5, "Kant 2", 40, Bend, kAlways, kForever, kBendOps},
    {6, "Svets 1", 50, Weld, kAlways, kForever, kWeldOps},
    {7, "Svets 2", 60, Weld, kAlways, kForever, kWeldOps},
    {8, "Robotsvets", 65, Weld, 2, kForever, kRobotOps},
    {9, "Montage", 70, Assembly, kAlways, kForever, kAssemblyOps},
    {10, "Lackering", 80, Paint, kAlways, kForever, kPaintOps},
};
// The ids in kResources run from 1 to this number, and resourcesOf gives the extra machines the
// ids after it.
constexpr int kResourceCount = int(sizeof kResources / sizeof kResources[0]);

// What a bigger workshop has more of, in turn: one more machine of each group.
struct ExtraResource
{
    const char *name; // with its number at most 10 characters
    int firstNumber;
    Group group;
    const char *const *operations;
};

// firstNumber carries on from the machines in kResources: there are two lasers already, so the
// first extra one is Laser 3.
const ExtraResource kExtraResources[] = {
    {"Laser", 3, Cut, kLaserOps},
    {"Kant", 3, Bend, kBendOps},
    {"Svets", 3, Weld, kWeldOps},
    {"Montage", 2, Assembly, kAssemblyOps},
    {"Lack", 2, Paint, kPaintOps},
};
constexpr int kExtraResourceCount = int(sizeof kExtraResources / sizeof kExtraResources[0]);
// Keeps the names within their ten characters.
constexpr int kMaxResources = 200;

// A ResourceDef or ExtraResource in the form the generator uses, with its own name because the
// extra machines' names are put together at run time.
struct Resource
{
    int id;
    QString name;
    int sort;
    Group group;
    int fromWeek;
    int toWeek;
    const char *const *operations;
};

// The demo's machines, then the extra ones after them on the board.
std::vector<Resource> resourcesOf(int count)
{
    std::vector<Resource> out;
    for (const ResourceDef &r : kResources)
        out.push_back({r.id, QString::fromUtf8(r.name), r.sort, r.group, r.fromWeek, r.toWeek, r.operations});
    // Goes round the extra kinds and raises the number after each round. The sixth extra machine
    // (i = 5) is Laser 4 with id 16 and sort 150. At 200 resources the longest name is "Montage
    // 39", exactly ten characters. A count of ten or less, 0 included, adds nothing.
    for (int i = 0; int(out.size()) < count; ++i) {
        const ExtraResource &e = kExtraResources[i % kExtraResourceCount];
        const int number = e.firstNumber + i / kExtraResourceCount;
        out.push_back({kResourceCount + 1 + i, QStringLiteral("%1 %2").arg(QString::fromUtf8(e.name)).arg(number),
                       100 + 10 * i, e.group, kAlways, kForever, e.operations});
    }
    return out;
}

struct Customer
{
    const char *code; // Kundnamn, exactly 5 characters
    const char *name;
};

// The position plus one is the customer's id in Kund, and Order::customer holds the position.
const Customer kCustomers[] = {
    {"BERGM", "Bergmans Mekaniska AB"},   {"NORDL", "Nordlunds Verkstad AB"},
    {"SVEAB", "Svea Bygg & Stål AB"},     {"LINDQ", "Lindqvist Maskin AB"},
    {"HOLMS", "Holms Fastighetsservice"}, {"KARLV", "Karlstads Ventilation AB"},
    {"FORSB", "Forsberg Trading AB"},     {"TORNE", "Tornedalens Energi AB"},
    {"VIKEN", "Vikens Båtvarv AB"},       {"MALMK", "Malmströms Kök AB"},
    {"GRENA", "Grenås Lantbruk"},         {"EKLUN", "Eklunds Smide"},
};
constexpr int kCustomerCount = int(sizeof kCustomers / sizeof kCustomers[0]);

struct Person
{
    const char *firstName;
    const char *lastName;
    bool active;
};

// The last one has left; only active staff report rows.
const Person kStaff[] = {
    {"Anders", "Johansson", true}, {"Maria", "Karlsson", true}, {"Erik", "Nilsson", true},
    {"Sofia", "Lindberg", true},   {"Johan", "Eriksson", true}, {"Karin", "Persson", true},
    {"Mikael", "Olsson", true},    {"Åsa", "Gustafsson", true}, {"Per", "Öberg", false},
};
constexpr int kStaffCount = int(sizeof kStaff / sizeof kStaff[0]);
// Counts on the one inactive person being last in kStaff: reports are signed with the ids 1 to
// this number. Another inactive person must also go to the end, and this number must follow.
constexpr int kReportingStaff = kStaffCount - 1;

const char *const kGoodsMarks[] = {
    "Proj. Kvarnbäcken", "Hall 3 port B", "Etapp 2", "Lager Norr", "Avrop 14",
    "Hus C plan 3", "Reservdelar", "Prototyp", "Servicebil 7", "Östra hamnen",
    "Märkning enl. ritning", "Linje 4 ombyggnad",
};
constexpr int kGoodsMarkCount = int(sizeof kGoodsMarks / sizeof kGoodsMarks[0]);

const char *const kFreeTexts[] = {
    "Leverans till grind 4", "Kunden hämtar", "Kontakta inköp före leverans", "Fraktsedel bifogas",
};

// Colours as six hex digits; writePlanning puts "#00" in front, so the first becomes "#00E57373".
const char *const kPalette[] = {
    "E57373", "F06292", "BA68C8", "9575CD", "7986CB", "64B5F6", "4FC3F7", "4DD0E1",
    "4DB6AC", "81C784", "AED581", "FFD54F", "FFB74D", "FF8A65", "A1887F", "90A4AE",
};
constexpr int kPaletteCount = int(sizeof kPalette / sizeof kPalette[0]);

struct Part
{
    const char *name;
    bool byLength; // sold by the metre
};

const Part kParts[] = {
    {"Konsol", false},     {"Fästplåt", false},  {"Gavel", false},       {"Lock", false},
    {"Ram", false},        {"Skena", false},     {"Hörnjärn", false},    {"Bottenplatta", false},
    {"Stag", false},       {"Täckplåt", false},  {"Skyddskåpa", false},  {"Trappsteg", false},
    {"Räcke", false},      {"Balkfäste", false}, {"Gångjärnsplåt", false}, {"Profil U 50", true},
    {"Rör 40x40", true},   {"Plattstång 50x5", true},
};
const char *const kMaterials[] = {
    "S235 3 mm", "S355 5 mm", "rostfri 2 mm", "aluminium 3 mm", "förzinkad 1,5 mm", "Hardox 6 mm",
};
// At most 999, or the running number in the article numbers outgrows its three digits.
constexpr int kArticleCount = 160;

// Kept in memory after it is written to Artikel, because the order rows copy the number,
// designation and drawing state from it.
struct Article
{
    QString number;
    QString designation;
    bool byLength;
    QVariant drawing; // BockritningFinns: 1, 0 or null
};

// One planned job. start and end are half-open, so a job that ends at 600 and one that starts at
// 600 on the same machine do not overlap.
struct PlanRow
{
    qint64 start = 0; // minutes from the current week's Monday 00:00
    qint64 end = 0;
    int resource = 0;  // index into m_resources
    int order = -1;    // index into the order list; -1: no order
    int designation = 0;
    // Filled in after the row is stored, when the order's next job has found a machine; the last
    // job of an order keeps 0, which is written as null.
    int destination = 0; // the next operation's resource id; 0: none
    QString hint;        // only for rows without an order
};

// How far the order rows are reported: none of them, some but not all, or all. An order with fewer
// than two rows cannot be partly reported, so Partial gives 0 there.
enum class Report { None, Partial, Full };

// An order while it is planned. customer to freeText are drawn by newOrder, first to planRows are
// kept by addRow, and id to reported stay at their defaults until sortAndNumber and decideReports
// have run.
struct Order
{
    int customer = 0;
    int colour = -1;    // index into kPalette; -1: no colour
    int goodsMark = -1; // -1: none
    int freeText = -1;
    // first and last begin at the opposite extremes, so the first plan row sets both through min
    // and max. An order that gets no plan row needs real values here before it is sorted and
    // written.
    qint64 first = LLONG_MAX;
    qint64 last = LLONG_MIN;
    int planRows = 0;
    // Planned but given no order rows at all, in either way of sharing them out.
    bool withoutRows = false;
    bool forceFull = false;
    bool forcePartial = false;
    int id = 0;
    int rowCount = 0;
    Report report = Report::None;
    int reported = 0;
};

// Fixed rows that show what the board must cope with, in the current and coming weeks.
struct Special
{
    // week counts from the current week and the days from 0 for Monday. The end has its own day,
    // so a job can run overnight or over several days.
    int week, day, startMinute, endDay, endMinute, resourceId;
    // Rows with the same slot belong to one order, as the two laser jobs of slot 0 do.
    int orderSlot; // -1: no order
    const char *designation;
};

const Special kSpecials[] = {
    {0, 4, 13 * 60 + 15, 4, 15 * 60, 5, -1, "Service kantpress"},       // no order, after Friday's hours
    {0, 1, 5 * 60, 1, 7 * 60, 1, 0, "Laserskärning"},                   // before 07:00
    {0, 0, 9 * 60, 0, 11 * 60, 2, 0, "Laserskärning"},                  // over the regular rows of Laser 2
    {0, 2, 19 * 60 + 30, 2, 22 * 60, 7, 1, "Svetsning ram"},            // evening shift
    {0, 1, 13 * 60, 3, 11 * 60, 9, 2, "Montering stålstomme"},          // Tuesday to Thursday
    {0, 3, 13 * 60, 3, 15 * 60, 4, 3, "Kantpressning prov"},            // its order has no order rows
    {1, 0, 14 * 60, 1, 10 * 60, 10, 4, "Pulverlackering"},              // overnight curing
    {2, 2, 6 * 60, 2, 8 * 60 + 30, 8, 5, "Robotsvetsning ram"},         // first week of Robotsvets
};
// Sizes the table of slots in placeSpecials, so it must be greater than the highest orderSlot in
// kSpecials.
constexpr int kSpecialOrders = 6;
constexpr int kOrderWithoutRowsSlot = 3;

// Holds one data set from planning to writing. build() is called once and then write() once;
// write() relies on the ids, row counts and reports that build() leaves behind.
class Generator
{
public:
    explicit Generator(const Options &options)
        : m_rng(options.seed), m_budget(options.planningRows), m_orderRows(options.orderRows),
          m_shownWeekRows(options.shownWeekRows), m_laterWeeks(options.laterWeeks),
          m_resources(resourcesOf(options.resources))
    {
        // The current week is the one tomorrow falls in. On a Saturday that is still the week
        // under way and today is day 5, minute 7200; on a Sunday it is the week that starts the
        // next day, and m_todayMinute is -1440.
        const QDate tomorrow = options.today.addDays(1);
        m_monday = tomorrow.addDays(1 - tomorrow.dayOfWeek());
        m_todayMinute = qint64(m_monday.daysTo(options.today)) * kDayMinutes;
    }

    void build();
    void write(QSqlDatabase &db);

private:
    int designationIndex(const char *text);
    int resourceIndex(int id) const;
    // A budget of 0 means no limit, so this is then always true and cannot end a loop by itself.
    // Code that adds rows asks before each one, which keeps the total from passing the budget.
    bool budgetLeft() const { return m_budget <= 0 || int(m_rows.size()) < m_budget; }
    Order newOrder();
    void addRow(Order &order, int orderIndex, qint64 start, qint64 end, int resource, int designation);
    void placeSpecials();
    // Returns the range of order indexes the week added. A rowTarget above 0
    // is the number of rows the week gets, in shorter jobs.
    std::pair<int, int> scheduleWeek(int week, int gapQuarters, int rowTarget = 0);
    int rowsStartingIn(int week) const;
    // A half-open stretch in which a machine takes no new job, in the same minutes as PlanRow.
    struct Busy
    {
        qint64 from, to;
    };
    bool place(const std::vector<Busy> &busy, qint64 weekStart, qint64 earliest, int duration, bool overtime,
               qint64 *start) const;
    void decideReports();
    void sortAndNumber();

    QString timeText(qint64 minute, int second = 0) const;
    qint64 reportTime(const Order &order);

    void writeFixedTables(QSqlDatabase &db);
    void writeOrders(QSqlDatabase &db);
    void writePlanning(QSqlDatabase &db);
    void writeOrderRows(QSqlDatabase &db);

    Rng m_rng;
    // The number of planning rows asked for, fixed rows included; 0 leaves the size to the
    // schedule.
    int m_budget;
    // The number of order rows asked for over all orders; 0 gives each order a size of its own.
    int m_orderRows;
    // The number of planning rows asked for in the current week and the two after it together; 0
    // sets no target.
    int m_shownWeekRows;
    int m_laterWeeks;
    std::vector<Resource> m_resources;
    QDate m_monday;        // Monday of the week the board calls current
    qint64 m_todayMinute;  // today 00:00
    // Each designation text once, added on first use by designationIndex; plan rows hold the
    // position.
    QStringList m_designations;
    // The colour of the latest order that had one. newOrder steps 1 to 15 places on from it in the
    // palette of 16, so after colour 5 come 6 to 15 or 0 to 4, never 5 again.
    int m_previousColour = 0;
    std::vector<PlanRow> m_rows;
    // Stays in the order of creation, since PlanRow::order is a position in it. Work that must
    // follow the order ids goes through m_orderOrder.
    std::vector<Order> m_orders;
    std::vector<int> m_orderOrder; // order indexes by order id
    // Filled by writeFixedTables and read by writeOrderRows, which therefore has to come later.
    std::vector<Article> m_articles;
};

int Generator::designationIndex(const char *text)
{
    const QString s = QString::fromUtf8(text);
    int i = int(m_designations.indexOf(s));
    if (i < 0) {
        i = int(m_designations.size());
        m_designations.append(s);
    }
    return i;
}

// Returns -1 for an unknown id. The ids in kSpecials are all found, because resourcesOf starts
// with the whole of kResources whatever the count.
int Generator::resourceIndex(int id) const
{
    for (size_t i = 0; i < m_resources.size(); ++i)
        if (m_resources[i].id == id)
            return int(i);
    return -1;
}

// A row belongs to the week it starts in, even when it ends in a later one.
int Generator::rowsStartingIn(int week) const
{
    const qint64 from = week * kWeekMinutes;
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [&](const PlanRow &r) { return r.start >= from && r.start < from + kWeekMinutes; }));
}

Order Generator::newOrder()
{
    Order o;
    o.customer = m_rng.below(kCustomerCount);
    // Never the colour of the order before, so neighbours on the board differ.
    o.colour = m_rng.chance(10) ? -1 : (m_previousColour + 1 + m_rng.below(kPaletteCount - 1)) % kPaletteCount;
    o.goodsMark = m_rng.chance(20) ? -1 : m_rng.below(kGoodsMarkCount);
    // An order without a colour leaves the remembered one alone, so the next coloured order still
    // differs from the last coloured one.
    if (o.colour >= 0)
        m_previousColour = o.colour;
    o.freeText = m_rng.chance(15) ? m_rng.below(int(sizeof kFreeTexts / sizeof kFreeTexts[0])) : -1;
    return o;
}

// Stores the row and widens the order's time span. The order is passed by reference next to its
// index because scheduleWeek adds rows to an order that is not in m_orders yet. The budget is the
// caller's to check.
void Generator::addRow(Order &order, int orderIndex, qint64 start, qint64 end, int resource, int designation)
{
    PlanRow row;
    row.start = start;
    row.end = end;
    row.resource = resource;
    row.order = orderIndex;
    row.designation = designation;
    m_rows.push_back(row);
    // A row without an order leaves the passed order untouched.
    if (orderIndex >= 0) {
        order.first = std::min(order.first, start);
        order.last = std::max(order.last, end);
        ++order.planRows;
    }
}

// Runs before any week is scheduled, so that the fixed rows come first out of a small budget and
// can be counted against the weeks' targets. scheduleWeek does not treat them as busy time, so its
// rows may overlap them.
void Generator::placeSpecials()
{
    // The position in m_orders of each slot's order, -1 until the slot's first row creates it.
    int slotOrder[kSpecialOrders];
    std::fill(std::begin(slotOrder), std::end(slotOrder), -1);
    // Only fills the reference parameter of addRow for rows without an order; nothing is stored in
    // it.
    Order none;
    for (const Special &s : kSpecials) {
        if (!budgetLeft())
            return;
        // The first fixed row, on Friday of week 0 from 13:15 to 15:00, runs from minute 4 * 1440
        // + 795 = 6555 to 6660.
        const qint64 start = s.week * kWeekMinutes + qint64(s.day) * kDayMinutes + s.startMinute;
        const qint64 end = s.week * kWeekMinutes + qint64(s.endDay) * kDayMinutes + s.endMinute;
        const int resource = resourceIndex(s.resourceId);
        const int designation = designationIndex(s.designation);
        if (s.orderSlot < 0) {
            addRow(none, -1, start, end, resource, designation);
            m_rows.back().hint = QStringLiteral("Förebyggande underhåll");
            continue;
        }
        // A reference, so that the position set below is remembered for the slot's later rows.
        int &index = slotOrder[s.orderSlot];
        if (index < 0) {
            m_orders.push_back(newOrder());
            index = int(m_orders.size()) - 1;
            m_orders[index].withoutRows = s.orderSlot == kOrderWithoutRowsSlot;
        }
        addRow(m_orders[index], index, start, end, resource, designation);
    }
}

// The earliest start of a job of duration minutes on a machine that is busy
// at the given times: on a quarter hour, not before earliest, inside working
// hours (into overtime of at most two hours when allowed), in the week.
bool Generator::place(const std::vector<Busy> &busy, qint64 weekStart, qint64 earliest, int duration,
                      bool overtime, qint64 *start) const
{
    // From here on t counts from the start of the week, which gives day and time of day by plain
    // division, as t is never negative.
    qint64 t = std::max(earliest, weekStart) - weekStart;
    // Rounds up to a quarter hour: 61 becomes 75, while 60 stays 60.
    t = (t + 14) / 15 * 15;
    // Each pass either returns or moves t forward, so the loop ends with a free time or by running
    // past Friday.
    for (;;) {
        const int day = int(t / kDayMinutes);
        if (day > 4)
            return false;
        const int minute = int(t % kDayMinutes);
        if (minute < kDayStart) {
            t += kDayStart - minute;
            continue;
        }
        const int end = dayEnd(day);
        // Overtime lets a job end up to 120 minutes late but not begin after hours. On a Friday, a
        // two-hour job at 12:00 ends at 14:00, an hour late: it is accepted with overtime and
        // otherwise pushed past Friday, where the search fails.
        if (!(minute + duration <= end || (overtime && minute < end && minute + duration <= end + 120))) {
            t = qint64(day + 1) * kDayMinutes + kDayStart;
            continue;
        }
        const qint64 from = weekStart + t;
        const qint64 to = from + duration;
        // Of all stretches that overlap the job, the one that ends last is taken, so one jump
        // clears them all. Stretches that only touch the job do not count as a clash.
        const Busy *clash = nullptr;
        for (const Busy &b : busy)
            if (b.from < to && from < b.to && (!clash || b.to > clash->to))
                clash = &b;
        if (!clash) {
            *start = from;
            return true;
        }
        // Tries again from the end of the clash, rounded up to a quarter hour. If that falls at
        // night or too late in the day, the checks above move it on to working hours.
        t = (clash->to - weekStart + 14) / 15 * 15;
    }
}

std::pair<int, int> Generator::scheduleWeek(int week, int gapQuarters, int rowTarget)
{
    const int firstOrder = int(m_orders.size());
    const qint64 weekStart = week * kWeekMinutes;
    const int resourceCount = int(m_resources.size());

    // Set for machines whose weeks of use include this one. The others still get a busy list, so
    // both vectors are indexed like m_resources.
    std::vector<char> inUse(size_t(resourceCount), 0);
    std::vector<std::vector<Busy>> busy(static_cast<size_t>(resourceCount));
    // The working time of the machines in use, in quarter hours: 4 * 36 + 24 = 168 for each
    // machine.
    int machineQuarters = 0;
    for (int r = 0; r < resourceCount; ++r) {
        inUse[r] = m_resources[r].fromWeek <= week && week <= m_resources[r].toWeek;
        if (inUse[r])
            for (int day = 0; day < 5; ++day)
                machineQuarters += (dayEnd(day) - kDayStart) / 15;
        // Not every machine is manned at seven sharp on Monday.
        const int late = m_rng.below(3) * 15;
        // Blocks the machine from Monday 00:00 to 07:15 or 07:30; a draw of 0 leaves it free from
        // seven.
        if (late > 0)
            busy[r].push_back({weekStart, weekStart + kDayStart + late});
        // Older weeks were planned more loosely: some machine days hold nothing.
        if (gapQuarters > kBusyGapQuarters)
            for (int day = 0; day < 5; ++day)
                if (m_rng.chance(40))
                    busy[r].push_back({weekStart + qint64(day) * kDayMinutes, weekStart + qint64(day + 1) * kDayMinutes});
    }

    // The chance in percent that an order begins in each group. The weights must add up to 100:
    // pick is below 100, and that is what keeps the loop that uses them inside the table.
    static const int startWeight[GroupCount] = {55, 20, 12, 8, 5};
    // The chance in percent that an order visits a group after the one it began in. The entry for
    // Cut is never read, as no group comes before it.
    static const int follow[GroupCount] = {0, 75, 55, 45, 30};

    // A row target: jobs short enough that, with their pauses, the target
    // takes about three quarters of the machines' time; placing gets hard
    // beyond that.
    const int jobQuarters = rowTarget > 0
        ? std::clamp(int(3 * qint64(machineQuarters) / (4 * qint64(rowTarget)) - gapQuarters / 2), 1, 8)
        : 0;
    int added = 0;
    const auto targetLeft = [&] { return rowTarget <= 0 || added < rowTarget; };

    // Orders come in until the machines have had no room for a good while.
    int idle = 0;
    // Gives up after 40 orders in a row that found no room. The budget or the target can end the
    // week earlier.
    while (budgetLeft() && idle < 40 && targetLeft()) {
        // A local order that joins m_orders only if it gets a row; orderIndex is the position it
        // will then have.
        Order order = newOrder();
        const int orderIndex = int(m_orders.size());

        int pick = m_rng.below(100);
        int g0 = 0;
        // A pick of 80 passes Cut (80 - 55 = 25) and Bend (25 - 20 = 5) and stops at Weld, as 5 is
        // below 12.
        while (pick >= startWeight[g0]) {
            pick -= startWeight[g0];
            ++g0;
        }
        // Moves on with each placed job, so that the steps of one order follow one another and
        // never overlap.
        qint64 earliest = weekStart + kDayStart;
        int previousRow = -1;
        for (int g = g0; g < GroupCount; ++g) {
            if (g != g0 && !m_rng.chance(follow[g]))
                continue;
            if (!budgetLeft() || !targetLeft())
                break;
            // Two draws added together make middling lengths the most common. Without a target a
            // job takes 30 to 240 minutes. With 200 rows on the 8 machines of week 0 there are
            // 1344 quarters, so jobQuarters is 3 * 1344 / 800 - 1 = 4 and jobs take 15 to 105
            // minutes, an hour on average.
            const int duration = jobQuarters > 0 ? (1 + m_rng.below(jobQuarters) + m_rng.below(jobQuarters)) * 15
                                                 : (2 + m_rng.below(8) + m_rng.below(8)) * 15;
            const bool overtime = m_rng.chance(8);
            const int pause = m_rng.below(gapQuarters + 1) * 15;
            // The machine of the group that can start first takes the job.
            int r = -1;
            qint64 start = 0;
            // Asks every machine of the group for its earliest start. Only a strictly earlier one
            // wins, so on a tie the machine listed first gets the job.
            for (int i = 0; i < resourceCount; ++i) {
                qint64 s = 0;
                if (inUse[i] && m_resources[i].group == g && place(busy[i], weekStart, earliest, duration, overtime, &s)
                    && (r < 0 || s < start)) {
                    r = i;
                    start = s;
                }
            }
            // No machine of the group has room this week: the order ends here, and the jobs it
            // already has stay.
            if (r < 0)
                break;
            int ops = 0;
            while (m_resources[r].operations[ops])
                ++ops;
            addRow(order, orderIndex, start, start + duration, r,
                   designationIndex(m_resources[r].operations[m_rng.below(ops)]));
            ++added;
            // The pause counts as busy time of the machine but is not part of the planned job.
            busy[r].push_back({start, start + duration + pause});
            // The row before learns where its work goes next only now, when that machine is known.
            if (previousRow >= 0)
                m_rows[previousRow].destination = m_resources[r].id;
            previousRow = int(m_rows.size()) - 1;
            // The order's next job starts at least 0 to 60 minutes after this one ends.
            earliest = start + duration + m_rng.below(5) * 15;
        }
        if (order.planRows > 0) {
            m_orders.push_back(order);
            idle = 0;
        } else {
            ++idle;
        }
    }
    // Running out of budget is not an error here; too few rows with budget to spare means that the
    // machines cannot hold the target.
    if (rowTarget > 0 && added < rowTarget && budgetLeft())
        throw AppError(QStringLiteral("Could not place %1 planning rows in week %2 on %3 resources")
                           .arg(rowTarget)
                           .arg(week)
                           .arg(resourceCount));
    // Half-open: the second index is one past the last order added. The fixed orders are never in
    // the range, as they were there before.
    return {firstOrder, int(m_orders.size())};
}

void Generator::build()
{
    placeSpecials();

    // A load asked for is shared by the three weeks, the fixed rows counted in.
    int target[3] = {0, 0, 0};
    // With 100 rows asked for, the weeks get 34, 33 and 33. The fixed rows take 6, 1 and 1 of
    // these, which leaves targets of 28, 32 and 32. The lower bound of 1 matters because a target
    // of 0 would mean no target at all.
    if (m_shownWeekRows > 0)
        for (int week = 0; week < 3; ++week)
            target[week] = std::max(1, m_shownWeekRows / 3 + (week < m_shownWeekRows % 3 ? 1 : 0) - rowsStartingIn(week));

    const auto thisWeek = scheduleWeek(0, kBusyGapQuarters, target[0]);
    // The order of the current week that ends first is done already, the next one half done,
    // so the board has a finished and a started order to show whatever day it is.
    std::vector<int> byEnd;
    for (int i = thisWeek.first; i < thisWeek.second; ++i)
        byEnd.push_back(i);
    // Stable, so that orders that end at the same minute keep the order they were made in,
    // whatever the library's sort does.
    std::stable_sort(byEnd.begin(), byEnd.end(),
                     [&](int a, int b) { return m_orders[a].last < m_orders[b].last; });
    if (byEnd.size() > 0)
        m_orders[byEnd[0]].forceFull = true;
    if (byEnd.size() > 1)
        m_orders[byEnd[1]].forcePartial = true;

    scheduleWeek(1, kBusyGapQuarters, target[1]);
    scheduleWeek(2, kBusyGapQuarters, target[2]);
    for (int week = 3; week < 3 + m_laterWeeks && budgetLeft(); ++week)
        scheduleWeek(week, kPastGapQuarters);
    // These five weeks are asked for with any budget; once it is spent, scheduleWeek adds no rows
    // to them.
    for (int week = -1; week >= -5; --week)
        scheduleWeek(week, kPastGapQuarters);

    // A size was asked for: go on into the past, and when the history is
    // long enough, plan it more densely.
    if (m_budget > 0) {
        for (int week = -6; week >= -kHistoryWeeks && budgetLeft(); --week)
            scheduleWeek(week, kPastGapQuarters);
        // Starts over from last week. scheduleWeek begins each call with empty machine calendars,
        // so the rows of a new round may lie over those of earlier rounds.
        while (budgetLeft()) {
            const size_t before = m_rows.size();
            for (int week = -1; week >= -kHistoryWeeks && budgetLeft(); --week)
                scheduleWeek(week, kPastGapQuarters);
            // A round over all the weeks that adds nothing would repeat without end, so it stops
            // with an error.
            if (m_rows.size() == before)
                throw AppError(QStringLiteral("Could not place %1 planning rows").arg(m_budget));
        }
    }

    // Order rows must go somewhere: a budget that left no order gets one that is not planned yet.
    bool anyOrder = false;
    for (const Order &o : m_orders)
        anyOrder = anyOrder || !o.withoutRows;
    if (!anyOrder && m_orderRows > 0) {
        Order o = newOrder();
        // Without a plan row, first and last still hold their extremes, which the date arithmetic
        // cannot use. This puts the order at the Monday two weeks ahead.
        o.first = o.last = 2 * kWeekMinutes;
        m_orders.push_back(o);
    }

    // The numbering comes first, because decideReports goes through m_orderOrder and needs each
    // order's rowCount.
    sortAndNumber();
    decideReports();
}

void Generator::sortAndNumber()
{
    // Order numbers follow the time the work starts.
    m_orderOrder.resize(m_orders.size());
    // Sorts a list of positions instead of the orders themselves, which the plan rows refer to by
    // position.
    std::iota(m_orderOrder.begin(), m_orderOrder.end(), 0);
    std::stable_sort(m_orderOrder.begin(), m_orderOrder.end(),
                     [&](int a, int b) { return m_orders[a].first < m_orders[b].first; });
    for (size_t i = 0; i < m_orderOrder.size(); ++i)
        m_orders[m_orderOrder[i]].id = kFirstOrderId + int(i);

    // Plan rows are stored by start time and, at the same start, in the board's order of the
    // machines. Nothing may hold a position in m_rows across this sort.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const PlanRow &a, const PlanRow &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return m_resources[a.resource].sort < m_resources[b.resource].sort;
    });

    // Order rows per order: the natural size, or the size asked for spread by weight.
    if (m_orderRows <= 0) {
        // 2 to 20 rows for each order that may have any.
        for (int index : m_orderOrder) {
            Order &o = m_orders[index];
            o.rowCount = o.withoutRows ? 0 : 2 + m_rng.below(19);
        }
    } else {
        std::vector<qint64> weight(m_orderOrder.size());
        qint64 total = 0;
        for (size_t i = 0; i < m_orderOrder.size(); ++i) {
            weight[i] = m_orders[m_orderOrder[i]].withoutRows ? 0 : 1 + m_rng.below(19);
            total += weight[i];
        }
        // With a load asked for on the boards, every order from the current
        // week on has a row first: an order without rows is never shown,
        // and few rows spread over many orders leave many without.
        std::vector<char> first(m_orderOrder.size(), 0);
        int reserved = 0;
        if (m_shownWeekRows > 0) {
            for (size_t i = 0; i < m_orderOrder.size(); ++i) {
                const Order &o = m_orders[m_orderOrder[i]];
                // first is set for orders that start on the current week's Monday or later and may
                // have order rows.
                first[i] = !o.withoutRows && o.first >= 0;
                reserved += first[i];
            }
            // Too few rows to give each of these orders one, so none is reserved and the weights
            // alone decide.
            if (reserved > m_orderRows) {
                std::fill(first.begin(), first.end(), 0);
                reserved = 0;
            }
        }
        const qint64 spread = m_orderRows - reserved;
        qint64 cumulative = 0;
        qint64 assigned = 0;
        // Rounds the running total instead of each share, so the counts add up to exactly the
        // number asked for. With 10 rows and weights 1, 2 and 3, upTo becomes 1, 5 and 10, which
        // gives 1, 4 and 5 rows.
        for (size_t i = 0; i < m_orderOrder.size(); ++i) {
            cumulative += weight[i];
            const qint64 upTo = total > 0 ? spread * cumulative / total : 0;
            m_orders[m_orderOrder[i]].rowCount = first[i] + int(upTo - assigned);
            assigned = upTo;
        }
    }
}

// Sets how many of each order's rows are reported. The forced cases are tested before the dates,
// so that the two chosen orders of the current week get their state whatever day it is.
void Generator::decideReports()
{
    for (int index : m_orderOrder) {
        Order &o = m_orders[index];
        const int n = o.rowCount;
        int fractionPercent = 0;
        if (o.forceFull) {
            o.report = Report::Full;
        } else if (o.forcePartial) {
            o.report = Report::Partial;
            fractionPercent = 50;
        } else if (o.last <= m_todayMinute) {
            // All work ended before today: 85 in 100 such orders are fully reported, the rest to
            // 60 to 95 percent.
            if (m_rng.chance(85)) {
                o.report = Report::Full;
            } else {
                o.report = Report::Partial;
                fractionPercent = 60 + m_rng.below(36);
            }
        } else if (o.first < m_todayMinute) {
            o.report = Report::Partial;
            // The share of the order's time span that has passed. From Monday 07:00 (420) to
            // Wednesday 16:00 (3840), with today's Wednesday at 2880, it is 100 * 2460 / 3420 = 71
            // percent.
            fractionPercent = int(100 * (m_todayMinute - o.first) / std::max<qint64>(1, o.last - o.first));
            fractionPercent = std::clamp(fractionPercent, 10, 90);
        } else if (m_rng.chance(8)) {
            o.report = Report::Partial; // material cut ahead of the plan
            fractionPercent = 10 + m_rng.below(21);
        }
        switch (o.report) {
        case Report::None:
            o.reported = 0;
            break;
        case Report::Full:
            o.reported = n;
            break;
        case Report::Partial:
            // Rounds to the nearest row but stays between 1 and n - 1, so a partly reported order
            // is neither untouched nor finished. 71 percent of 10 rows gives 7; 10 percent of 3
            // rows rounds to 0 and is raised to 1.
            o.reported = n < 2 ? 0 : std::clamp((n * fractionPercent + 50) / 100, 1, n - 1);
            break;
        }
    }
}

QString Generator::timeText(qint64 minute, int second) const
{
    // Division drops the fraction towards zero, so a negative minute that is not a whole day needs
    // one day less. Minute -1 gives day 0, corrected to -1, and then minute 1439: Sunday 23:59.
    qint64 day = minute / kDayMinutes;
    if (minute % kDayMinutes < 0)
        --day;
    const int m = int(minute - day * kDayMinutes);
    const QDate d = m_monday.addDays(day);
    // Every part has a fixed width with leading zeros, so the texts sort in time order.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), m / 60, m % 60, second);
}

// When a row of the order was reported: during its planned work, never after today began.
qint64 Generator::reportTime(const Order &order)
{
    // The extra hour keeps the span above zero for an order whose first and last are equal, since
    // the next line divides by it.
    const qint64 span = std::max<qint64>(0, order.last - order.first) + 60;
    qint64 t = order.first + qint64(m_rng.next() % quint64(span));
    // Moved to one of the last eight hours before today. The extra minute leaves room for the
    // seconds the caller adds, so the time stays before 00:00.
    if (t >= m_todayMinute)
        t = m_todayMinute - 1 - m_rng.below(8 * 60);
    return t;
}

// Writes the tables that orders and planning refer to. The articles are drawn here, from the same
// Rng, and kept for the order rows.
void Generator::writeFixedTables(QSqlDatabase &db)
{
    QSqlQuery kund = prepare(db, QStringLiteral("INSERT INTO Kund (Id, Kundnamn, Namn) VALUES (?, ?, ?)"));
    for (int i = 0; i < kCustomerCount; ++i) {
        kund.bindValue(0, i + 1);
        kund.bindValue(1, QString::fromUtf8(kCustomers[i].code));
        kund.bindValue(2, QString::fromUtf8(kCustomers[i].name));
        run(kund);
    }

    QSqlQuery personal = prepare(db, QStringLiteral("INSERT INTO Personal (Id, Förnamn, Efternamn, Aktiv) VALUES (?, ?, ?, ?)"));
    for (int i = 0; i < kStaffCount; ++i) {
        personal.bindValue(0, i + 1);
        personal.bindValue(1, QString::fromUtf8(kStaff[i].firstName));
        personal.bindValue(2, QString::fromUtf8(kStaff[i].lastName));
        personal.bindValue(3, kStaff[i].active ? 1 : 0);
        run(personal);
    }

    QSqlQuery day = prepare(db, QStringLiteral(
        "INSERT INTO Veckodagar (ID, Beteckning, Kortbeteckning, Arbetsstart, Arbetsslut) VALUES (?, ?, ?, ?, ?)"));
    for (const Weekday &w : kWeekdays) {
        day.bindValue(0, w.id);
        day.bindValue(1, QString::fromUtf8(w.name));
        day.bindValue(2, QString::fromUtf8(w.shortName));
        day.bindValue(3, QString::fromUtf8(w.start));
        day.bindValue(4, QString::fromUtf8(w.end));
        run(day);
    }

    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QSqlQuery resurs = prepare(db, QStringLiteral(
        "INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran, GiltigTill) VALUES (?, ?, ?, ?, ?)"));
    for (const Resource &r : m_resources) {
        // A resource that was always there gets the Monday of the oldest week that history can
        // reach, so every generated row lies within its period.
        const int fromWeek = r.fromWeek == kAlways ? -kHistoryWeeks : r.fromWeek;
        resurs.bindValue(0, r.id);
        resurs.bindValue(1, r.name);
        resurs.bindValue(2, r.sort);
        resurs.bindValue(3, m_monday.addDays(qint64(fromWeek) * 7).toString(dateFormat));
        // The last day of use is the Friday of the last week: with toWeek -3, the Friday three
        // weeks before the current week's.
        resurs.bindValue(4, r.toWeek == kForever ? QVariant()
                                                 : QVariant(m_monday.addDays(qint64(r.toWeek) * 7 + 4).toString(dateFormat)));
        run(resurs);
    }

    QSqlQuery artikel = prepare(db, QStringLiteral(
        "INSERT INTO Artikel (Artikelnummer, Beteckning, Enhet, BockritningFinns, KundId) VALUES (?, ?, ?, ?, ?)"));
    const int partCount = int(sizeof kParts / sizeof kParts[0]);
    const int materialCount = int(sizeof kMaterials / sizeof kMaterials[0]);
    for (int i = 0; i < kArticleCount; ++i) {
        const Part &part = kParts[m_rng.below(partCount)];
        Article a;
        // The first four digits are random and may repeat; the running number after them makes
        // each article number unique.
        a.number = QString::asprintf("%04d-%03d", 1000 + m_rng.below(9000), i + 1);
        a.designation = QString::fromUtf8(part.name) + QLatin1Char(' ') + QString::fromUtf8(kMaterials[m_rng.below(materialCount)]);
        a.byLength = part.byLength;
        const int drawing = m_rng.below(100);
        // 45 percent have a drawing, 45 percent have none and 10 percent are null, so all three
        // states occur in the data.
        a.drawing = drawing < 45 ? QVariant(1) : drawing < 90 ? QVariant(0) : QVariant();
        artikel.bindValue(0, a.number);
        artikel.bindValue(1, a.designation);
        artikel.bindValue(2, a.byLength ? QStringLiteral("m") : QStringLiteral("st"));
        artikel.bindValue(3, a.drawing);
        artikel.bindValue(4, m_rng.chance(60) ? QVariant(1 + m_rng.below(kCustomerCount)) : QVariant());
        run(artikel);
        m_articles.push_back(a);
    }
}

void Generator::writeOrders(QSqlDatabase &db)
{
    QSqlQuery q = prepare(db, QStringLiteral(
        "INSERT INTO Orderhuvud (Id, KundId, Godsmärke, Orderdatum, Leveransdatum, Fritext) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int index : m_orderOrder) {
        const Order &o = m_orders[index];
        // The day number rounded down, as in timeText, so that work before the current Monday
        // falls on the right day.
        const qint64 firstDay = o.first / kDayMinutes - (o.first % kDayMinutes < 0 ? 1 : 0);
        const qint64 lastDay = o.last / kDayMinutes - (o.last % kDayMinutes < 0 ? 1 : 0);
        // Ordered 7 to 36 days before the work begins, between 08:00 and 16:59.
        const qint64 ordered = (firstDay - 7 - m_rng.below(30)) * kDayMinutes + 8 * 60 + m_rng.below(9 * 60);
        // Delivered 1 to 10 days after the day the work ends, at 00:00.
        const qint64 delivery = (lastDay + 1 + m_rng.below(10)) * kDayMinutes;
        q.bindValue(0, o.id);
        q.bindValue(1, o.customer + 1);
        q.bindValue(2, o.goodsMark < 0 ? QVariant() : QVariant(QString::fromUtf8(kGoodsMarks[o.goodsMark])));
        q.bindValue(3, timeText(ordered));
        q.bindValue(4, timeText(delivery));
        q.bindValue(5, o.freeText < 0 ? QVariant() : QVariant(QString::fromUtf8(kFreeTexts[o.freeText])));
        run(q);
    }
}

void Generator::writePlanning(QSqlDatabase &db)
{
    QSqlQuery q = prepare(db, QStringLiteral(
        "INSERT INTO Planering (Starttid, Sluttid, Beteckning, Color, Destination, Hint, Avrapporterad, OrderhuvudId, ResursId)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QStringList colours;
    for (const char *hex : kPalette)
        colours.append(QStringLiteral("#00") + QLatin1String(hex));
    for (const PlanRow &row : m_rows) {
        q.bindValue(0, timeText(row.start));
        q.bindValue(1, timeText(row.end));
        q.bindValue(2, m_designations.at(row.designation));
        // Rows without an order have only a hint of their own; what would come from the order is
        // null.
        if (row.order < 0) {
            q.bindValue(3, QVariant());
            q.bindValue(4, QVariant());
            q.bindValue(5, row.hint);
            q.bindValue(6, QVariant());
            q.bindValue(7, QVariant());
        } else {
            const Order &o = m_orders[row.order];
            q.bindValue(3, o.colour < 0 ? QString(QLatin1String("")) : colours.at(o.colour));
            // The resource ids start at 1, so 0 is free to mean that no operation follows.
            q.bindValue(4, row.destination ? QVariant(row.destination) : QVariant());
            QString hint = QString::fromUtf8(kCustomers[o.customer].name);
            if (o.goodsMark >= 0)
                hint += QStringLiteral(", ") + QString::fromUtf8(kGoodsMarks[o.goodsMark]);
            q.bindValue(5, hint.left(100));
            // A plan row counts as reported only when its order has rows and all of them are
            // reported. The time is up to 59 minutes after the job's end, but no later than the
            // last minute before today, as the order made finished on purpose may be planned for
            // later.
            if (o.report == Report::Full && o.rowCount > 0)
                q.bindValue(6, timeText(std::min(row.end + m_rng.below(60), m_todayMinute - 1), m_rng.below(60)));
            else
                q.bindValue(6, QVariant());
            q.bindValue(7, o.id);
        }
        // The row holds a position in m_resources; the table needs the resource's id.
        q.bindValue(8, m_resources[row.resource].id);
        run(q);
    }
}

void Generator::writeOrderRows(QSqlDatabase &db)
{
    QSqlQuery q = prepare(db, QStringLiteral(
        "INSERT INTO OrderRad (orderid, radnr, Positionnummer, Artikelnummer, Beteckning, antal, BockritningFinns,"
        " avrapporteradDatum, AvrapporteradAv) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QVariant null;
    for (int index : m_orderOrder) {
        const Order &o = m_orders[index];
        const int n = o.rowCount;
        int toReport = o.reported;
        // Bound once for each order; it stays bound while the other values change from row to row.
        q.bindValue(0, o.id);
        for (int i = 0; i < n; ++i) {
            const Article &a = m_articles[size_t(m_rng.below(kArticleCount))];
            q.bindValue(1, i + 1);
            // Positions go 10, 20, 30; 5 in 100 are null.
            q.bindValue(2, m_rng.chance(5) ? null : QVariant((i + 1) * 10));
            q.bindValue(3, a.number);
            q.bindValue(4, a.designation);
            // Goods sold by the metre get 0.25 to 100 metres in steps of a quarter; the others get
            // a whole number of pieces from 1 to 211.
            if (a.byLength)
                q.bindValue(5, (1 + m_rng.below(400)) * 0.25);
            else
                q.bindValue(5, 1 + m_rng.below(8) * (1 + m_rng.below(30)));
            q.bindValue(6, a.drawing);
            // Exactly o.reported of the n rows, each subset equally likely.
            if (toReport > 0 && m_rng.below(n - i) < toReport) {
                // The chance is the rows still to report out of the rows still left. When the two
                // are equal, below(n - i) is always less than toReport, so the count is always
                // reached by the last row.
                --toReport;
                q.bindValue(7, timeText(reportTime(o), m_rng.below(60)));
                q.bindValue(8, 1 + m_rng.below(kReportingStaff));
            } else {
                // Needed to clear the date and person still bound from an earlier reported row.
                q.bindValue(7, null);
                q.bindValue(8, null);
            }
            run(q);
        }
    }
}

// Refuses a database that already holds data, and then writes the tables that others refer to
// first: customers, resources and articles, the orders, and last the planning and order rows.
void Generator::write(QSqlDatabase &db)
{
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral(
            "SELECT (SELECT count(*) FROM Veckodagar) + (SELECT count(*) FROM Resurs) + (SELECT count(*) FROM Orderhuvud)"
            " + (SELECT count(*) FROM Planering)")))
        fail(QStringLiteral("Could not read the demo tables"), check.lastError());
    if (check.next() && check.value(0).toLongLong() > 0)
        throw AppError(QStringLiteral("The database already holds working hours, resources, orders or planning rows"));
    // Ends the reading statement before the inserts begin.
    check.finish();

    writeFixedTables(db);
    writeOrders(db);
    writePlanning(db);
    writeOrderRows(db);
}

} // namespace

// For the three row counts and the resources, 0 means not asked for; other values must lie within
// the limits checked here before anything is planned.
void generate(QSqlDatabase db, const Options &options)
{
    if (!options.today.isValid())
        throw AppError(QStringLiteral("No valid date to place the demo data around"));
    if (options.planningRows < 0 || options.orderRows < 0 || options.shownWeekRows < 0)
        throw AppError(QStringLiteral("The number of rows cannot be negative"));
    if (options.resources != 0 && (options.resources < kResourceCount || options.resources > kMaxResources))
        throw AppError(QStringLiteral("The number of resources must be from %1 to %2").arg(kResourceCount).arg(kMaxResources));
    if (options.laterWeeks < 0 || options.laterWeeks > kHistoryWeeks)
        throw AppError(QStringLiteral("The number of later weeks must be from 0 to %1").arg(kHistoryWeeks));
    Generator generator(options);
    // Plans before the transaction begins, so a load that cannot be placed throws without touching
    // the database, and the transaction lasts only as long as the writing.
    generator.build();
    inTransaction(db, [&] { generator.write(db); });
}

void createDemoFile(const QString &path, const Options &options)
{
    // Creating the file exclusively is what guarantees that nothing existing is overwritten.
    {
        QFile file(path);
        // exists() follows a link, so it is false for one whose target is missing; isSymLink
        // catches that case.
        if (file.exists() || QFileInfo(path).isSymLink())
            throw AppError(QStringLiteral("The file %1 already exists").arg(path));
        // NewOnly makes the creation fail if the file has appeared since the check above. The
        // block then closes the empty file before SQLite opens it, and SQLite takes an empty file
        // as a new database.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                throw AppError(QStringLiteral("The file %1 already exists").arg(path));
            throw AppError(QStringLiteral("Could not create %1: %2").arg(path, file.errorString()));
        }
    }

    // A name of its own for each call, so that addDatabase does not replace a connection in use
    // elsewhere.
    const QString connection = QStringLiteral("zurivedur2-demodb-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    QString error;
    {
        // The handle lives in this block only, because removeDatabase must not be called while a
        // QSqlDatabase for the connection is still around.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // The message is kept instead of letting the error pass, so that the connection is closed
        // and removed and the file deleted before anything is thrown to the caller.
        try {
            if (!db.open())
                fail(QStringLiteral("Could not open %1").arg(path), db.lastError());
            // A new file: nothing to protect until it is complete, so spare the syncs.
            execSql(db, QStringLiteral("PRAGMA synchronous = OFF"));
            execSql(db, QStringLiteral("PRAGMA journal_mode = MEMORY"));
            // A negative size is in KiB, so this is a page cache of 64 MiB.
            execSql(db, QStringLiteral("PRAGMA cache_size = -65536"));
            // The schema has its own transaction and must be committed first: generate begins
            // another one and reads the tables before it writes.
            ContractSchema::create(db);
            generate(db, options);
            // Kept in the file: the refresh's reader in the background
            // never holds up a move's write.
            execSql(db, QStringLiteral("PRAGMA journal_mode = WAL"));
            ok = true;
        } catch (const AppError &e) {
            error = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok) {
        // Removes the unfinished file. It can only be the one created above, since an existing
        // file has already led to an error.
        QFile::remove(path);
        throw AppError(error);
    }
}

} // namespace DemoDb
