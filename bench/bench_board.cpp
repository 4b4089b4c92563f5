// The week board's two costs, each against the loop that bounds it:
//
//  BM_BoardRead / BM_RowVisit: a full read of a board over 100 000 planning
//  rows, 2 000 of them in the board's week with 10 resources, against the
//  bare loop that visits every row and reads its four placement fields.
//  Target: the read takes at most 3 x the loop.
//
//  BM_BoardPaint / BM_PlainRects: a full paint of a 1600 x 1000 board with
//  1 000 visible items, against painting as many plain rounded rectangles
//  with one line of text each. Target: at most 2 x.
//
//  BM_ScrolledBoardPaint / BM_ScrolledBoardFirstPaint / BM_ScrolledPlainRects:
//  a 1600 x 1000 board at the minimum column width (68 px), scrolled sideways
//  to its middle, 2 000 quarter-hour items in the week (10 resources, 40 per
//  column), steady and as the first paint after the items were built,
//  against painting the items in view as plain rounded rectangles with their
//  caption text, cached as static texts as the board caches its own.
//  Targets: steady at most 1.0 x, first paint at most 1.5 x.
//
//  BM_BoardDrag: one mouse move of an item dragged over a shown 1600 x 1000
//  board with 2 150 items (43 per column, overlapping in lanes), with what
//  the move really costs: its handling, then the paint and flush of what it
//  invalidated, run at once as the event loop runs them. Arguments: the
//  minimum column width (0: all 50 columns in view) and the pixels the
//  pointer travels per move (4: a slow hand, most moves stay in one cell;
//  20: every move lands on another row or column). Target: at most 16 ms
//  CPU per move. painted_share is the part of the board painted per move.
//
//   bench_board [google benchmark flags]

#include "board/BoardPainter.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/funclib.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "db/ContractSchema.h"
#include "planner/PlanningItem.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStaticText>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QDate kMonday(2026, 12, 14);
constexpr int kResources = 10;
constexpr int kRows = 100000;
constexpr int kWeekRows = 2000;
constexpr int kFirstOrder = 24000;
constexpr int kOrders = 500;

struct Data
{
    QTemporaryDir dir;
    Connection conn;
    std::unique_ptr<DataSet> planning;
    std::unique_ptr<DataSet> resources;
    DataSource dsoPlanning;
    DataSource dsoResources;
};
Data *g_data = nullptr;

void createData()
{
    g_data = new Data;
    const QString path = g_data->dir.filePath(QStringLiteral("board.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
        db.setDatabaseName(path);
        db.open();
        ContractSchema::create(db);
        QSqlQuery q(db);
        db.transaction();
        for (int r = 0; r < kResources; ++r)
            q.exec(QStringLiteral("INSERT INTO Resurs (Id, Namn, Sortering, GiltigFran) VALUES (%1, 'R%2', %2, '1900-01-01')")
                       .arg(100 + r)
                       .arg(r + 1));
        // Each order has four rows, 0 to 2 of them reported.
        q.prepare(QStringLiteral("INSERT INTO OrderRad (orderid, radnr, Artikelnummer, avrapporteradDatum) VALUES (?, ?, 'X', ?)"));
        for (int order = kFirstOrder; order < kFirstOrder + kOrders; ++order) {
            for (int radnr = 1; radnr <= 4; ++radnr) {
                q.addBindValue(order);
                q.addBindValue(radnr);
                q.addBindValue(radnr <= order % 3 ? QVariant(QStringLiteral("2026-12-01 12:00:00")) : QVariant());
                if (!q.exec())
                    qFatal("%s", qPrintable(q.lastError().text()));
            }
        }
        q.prepare(QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)"));
        QRandomGenerator rng(11);
        // The week's rows: 40 quarter-hour jobs per column; the rest spread
        // over the fifty weeks before and after.
        for (int id = 1; id <= kRows; ++id) {
            QDateTime start;
            int resource;
            if (id <= kWeekRows) {
                const int column = (id - 1) % (kResources * 5);
                const int slot = (id - 1) / (kResources * 5);
                start = wallClock(kMonday.addDays(column / kResources), QTime(7, 0)).addSecs(slot * 15 * 60);
                resource = 100 + column % kResources;
            } else {
                int week = int(rng.bounded(1, 51));
                if (rng.bounded(2))
                    week = -week;
                start = wallClock(kMonday.addDays(week * 7 + int(rng.bounded(5))), QTime(7, 0))
                            .addSecs(qint64(rng.bounded(40)) * 15 * 60);
                resource = 100 + int(rng.bounded(kResources));
            }
            q.addBindValue(id);
            q.addBindValue(DateTimeToStorageText(start));
            q.addBindValue(DateTimeToStorageText(start.addSecs(15 * 60)));
            q.addBindValue(QStringLiteral("Svetsning"));
            q.addBindValue(QStringLiteral("$0080C0E0"));
            q.addBindValue(kFirstOrder + id % kOrders);
            q.addBindValue(resource);
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));

    DataSetSource ps;
    ps.sqliteText = QStringLiteral(
        "SELECT p.Starttid, p.Sluttid, p.Beteckning, p.Color, p.Id, p.OrderhuvudId, p.ResursId,"
        " (SELECT count(*) FROM OrderRad WHERE avrapporteradDatum IS NOT NULL AND orderid = p.OrderhuvudId)"
        " AS OrderradAvrapporteradAntal,"
        " (SELECT count(*) FROM OrderRad WHERE orderid = p.OrderhuvudId) AS OrderradAntal"
        " FROM Planering p");
    ps.updateTable = QStringLiteral("Planering");
    ps.keyField = QStringLiteral("Id");
    g_data->planning = std::make_unique<DataSet>(
        &g_data->conn, QStringLiteral("qryPlanering"), ps,
        QVector<FieldDef>{{"Starttid", FieldType::String}, {"Sluttid", FieldType::String},
                          {"Beteckning", FieldType::String}, {"Color", FieldType::String},
                          {"Id", FieldType::Integer, true}, {"OrderhuvudId", FieldType::Integer},
                          {"ResursId", FieldType::SmallInt}, {"OrderradAvrapporteradAntal", FieldType::Integer, true},
                          {"OrderradAntal", FieldType::Integer, true}});
    DataSetSource rs;
    rs.sqliteText = QStringLiteral("SELECT Id, Namn FROM Resurs ORDER BY Sortering");
    g_data->resources = std::make_unique<DataSet>(&g_data->conn, QStringLiteral("spResourceDatasource"), rs,
                                                  QVector<FieldDef>{{"Id", FieldType::Integer}, {"Namn", FieldType::String}});
    g_data->dsoPlanning.setDataSet(g_data->planning.get());
    g_data->dsoResources.setDataSet(g_data->resources.get());
    g_data->conn.Params = {QStringLiteral("DriverID=SQLite"), QStringLiteral("Database=") + path};
    g_data->conn.open();
    g_data->resources->open();
    g_data->planning->open();
}

void BM_RowVisit(benchmark::State &state)
{
    DataSet *set = g_data->planning.get();
    const int s = set->fieldIndex(QStringLiteral("Starttid"));
    const int e = set->fieldIndex(QStringLiteral("Sluttid"));
    const int k = set->fieldIndex(QStringLiteral("Id"));
    const int r = set->fieldIndex(QStringLiteral("ResursId"));
    for (auto _ : state) {
        const int n = set->recordCount();
        for (int i = 0; i < n; ++i) {
            const DataRow row = set->row(i);
            QDateTime start = row.asDateTime(s);
            QDateTime end = row.asDateTime(e);
            QString key = row.asString(k);
            qint64 resource = row.asInteger(r);
            benchmark::DoNotOptimize(start);
            benchmark::DoNotOptimize(end);
            benchmark::DoNotOptimize(key);
            benchmark::DoNotOptimize(resource);
        }
    }
    state.counters["rows"] = set->recordCount();
}
BENCHMARK(BM_RowVisit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// For scale: the same loop reading the two time fields as texts only.
void BM_RowVisitTexts(benchmark::State &state)
{
    DataSet *set = g_data->planning.get();
    const int s = set->fieldIndex(QStringLiteral("Starttid"));
    const int e = set->fieldIndex(QStringLiteral("Sluttid"));
    const int k = set->fieldIndex(QStringLiteral("Id"));
    const int r = set->fieldIndex(QStringLiteral("ResursId"));
    for (auto _ : state) {
        const int n = set->recordCount();
        for (int i = 0; i < n; ++i) {
            const DataRow row = set->row(i);
            QString start = row.asString(s);
            QString end = row.asString(e);
            QString key = row.asString(k);
            qint64 resource = row.asInteger(r);
            benchmark::DoNotOptimize(start);
            benchmark::DoNotOptimize(end);
            benchmark::DoNotOptimize(key);
            benchmark::DoNotOptimize(resource);
        }
    }
}
BENCHMARK(BM_RowVisitTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BoardRead(benchmark::State &state)
{
    Planner planner;
    planner.resize(1600, 1000);
    auto *source = new DaySource(&planner);
    source->StartTimeField = QStringLiteral("Starttid");
    source->EndTimeField = QStringLiteral("Sluttid");
    source->KeyField = QStringLiteral("Id");
    source->ResourceField = QStringLiteral("ResursId");
    source->ResourceIDField = QStringLiteral("Id");
    source->ResourceNameField = QStringLiteral("Namn");
    source->AutoHeaderUpdate = true;
    source->setDataSource(&g_data->dsoPlanning);
    source->setResourceDataSource(&g_data->dsoResources);
    source->rebuildResources();
    source->OnBeforeItemsRead = [](DaySource *s) { s->setNumberOfResources(g_data->resources->recordCount()); };
    source->OnFieldsToItem = [](DaySource *, const DataRow &fields, PlannerItem *item) { planningRowToItem(fields, item); };
    source->setDay(kMonday);
    source->setActive(true);
    for (auto _ : state)
        source->readItems();
    state.counters["items"] = planner.itemCount();
    if (planner.itemCount() != kWeekRows)
        state.SkipWithError("wrong number of items");
}
BENCHMARK(BM_BoardRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 1 000 items of two rows each: 20 per column over 50 columns.
// firstOrder: the order number of the first item; texts of another value
// have never been laid out.
void fillBoard(Planner &planner, int firstOrder = 24000)
{
    planner.setPositionGroup(kResources);
    planner.setPositions(kResources * 5);
    QStringList dates, names;
    for (int d = 0; d < 5; ++d)
        dates << kMonday.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
    for (int c = 0; c < kResources * 5; ++c)
        names << QStringLiteral("R%1").arg(c % kResources + 1);
    planner.Header.GroupCaptions = dates;
    planner.Header.Captions = names;
    planner.setCaptionTitle(QStringLiteral("<b>Vecka 51</b>"));
    for (int c = 0; c < kResources * 5; ++c) {
        PositionProp &pp = planner.positionProps(c);
        pp.ActiveStart = 0;
        pp.ActiveEnd = 36;
        pp.ColorActive = 15987699;
    }
    planner.beginUpdate();
    for (int i = 0; i < 1000; ++i) {
        PlannerItem *item = planner.addItem(QString::number(i + 1));
        item->ItemPos = i % (kResources * 5);
        item->ItemBegin = (i / (kResources * 5)) * 2;
        item->ItemEnd = item->ItemBegin + 2;
        item->ItemRealStartTime = wallClock(kMonday, QTime(7, 0)).addSecs(item->ItemBegin * 15 * 60);
        item->ItemRealEndTime = item->ItemRealStartTime.addSecs(30 * 60);
        item->CaptionType = ctText;
        item->CaptionText = QStringLiteral("%1  Svetsning").arg(firstOrder + i);
        item->CaptionFont.setBold(true);
        item->CaptionBkg = 0xE0C080;
        item->Completion = 38;
        item->Text << QStringLiteral("<br><b><h1><A href=\"%1\">(3/8)</A></b></h1><br><br>").arg(firstOrder + i);
    }
    planner.endUpdate();
}

void BM_BoardPaint(benchmark::State &state)
{
    Planner planner;
    planner.resize(1600, 1000);
    fillBoard(planner);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRect all(0, 0, 1600, 1000);
    int visible = 0;
    const BoardGeometry geo = planner.boardGeometry(all.size(), 0, 0);
    for (const PlannerItem *item : planner.items())
        visible += geo.gridViewRect().contains(planner.itemRect(item, geo)) ? 1 : 0;
    for (auto _ : state) {
        QPainter p(&image);
        planner.paintBoard(p, all, all, 0);
    }
    state.counters["visible_items"] = visible;
    if (visible != 1000)
        state.SkipWithError("not all items visible");
}
BENCHMARK(BM_BoardPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// For scale: the first paint after the items were built, with texts never
// laid out before, so every item's text is laid out anew.
void BM_BoardFirstPaint(benchmark::State &state)
{
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRect all(0, 0, 1600, 1000);
    int firstOrder = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        auto planner = std::make_unique<Planner>();
        planner->resize(1600, 1000);
        fillBoard(*planner, firstOrder);
        firstOrder += 1000;
        state.ResumeTiming();
        QPainter p(&image);
        planner->paintBoard(p, all, all, 0);
        p.end();
        state.PauseTiming();
        planner.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoardFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlainRects(benchmark::State &state)
{
    Planner planner;
    planner.resize(1600, 1000);
    fillBoard(planner);
    const BoardGeometry geo = planner.boardGeometry(QSize(1600, 1000), 0, 0);
    QVector<QRect> rects;
    QStringList texts;
    for (const PlannerItem *item : planner.items()) {
        rects << planner.itemRect(item, geo);
        texts << item->CaptionText;
    }
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(font);
        p.setBrush(QColor(180, 180, 193));
        p.setPen(QColor(160, 160, 164));
        for (int i = 0; i < rects.size(); ++i) {
            p.drawRoundedRect(QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            p.drawText(rects.at(i).adjusted(3, 1, -1, -1), Qt::AlignLeft | Qt::AlignTop, texts.at(i));
        }
    }
    state.counters["rects"] = rects.size();
}
BENCHMARK(BM_PlainRects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr int kMinColumnWidth = 68;

// The week's 2 000 quarter-hour rows as items, as the read builds them.
void fillWideBoard(Planner &planner, int firstOrder = 24000)
{
    planner.MinColumnWidth = kMinColumnWidth;
    planner.setPositionGroup(kResources);
    planner.setPositions(kResources * 5);
    QStringList dates, names;
    for (int d = 0; d < 5; ++d)
        dates << kMonday.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
    for (int c = 0; c < kResources * 5; ++c)
        names << QStringLiteral("Laser %1").arg(c % kResources + 1);
    planner.Header.GroupCaptions = dates;
    planner.Header.Captions = names;
    planner.setCaptionTitle(QStringLiteral("<b>Vecka 51</b>"));
    planner.beginUpdate();
    for (int i = 0; i < kWeekRows; ++i) {
        PlannerItem *item = planner.addItem(QString::number(i + 1));
        item->ItemPos = i % (kResources * 5);
        item->ItemBegin = i / (kResources * 5);
        item->ItemEnd = item->ItemBegin + 1;
        item->ItemRealStartTime = wallClock(kMonday, QTime(7, 0)).addSecs(item->ItemBegin * 15 * 60);
        item->ItemRealEndTime = item->ItemRealStartTime.addSecs(15 * 60);
        item->CaptionType = ctText;
        item->CaptionText = QStringLiteral("%1  Svetsning").arg(firstOrder + i % 500);
        item->CaptionKeepLength = 5;
        item->CaptionFont.setBold(true);
        item->CaptionBkg = 0xE0C080;
        item->Completion = 38;
        item->Text << QStringLiteral("<br><b><h1><A href=\"%1\">(3/8)</A></b></h1><br><br>").arg(firstOrder + i % 500);
    }
    planner.endUpdate();
}

int middleScroll(const Planner &planner)
{
    return planner.boardGeometry(QSize(1600, 1000), 0, 0).maxScrollX() / 2;
}

void BM_ScrolledBoardPaint(benchmark::State &state)
{
    Planner planner;
    planner.resize(1600, 1000);
    fillWideBoard(planner);
    const int scrollX = middleScroll(planner);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRect all(0, 0, 1600, 1000);
    const BoardGeometry geo = planner.boardGeometry(all.size(), 0, 0, scrollX, 0);
    int visible = 0;
    for (const PlannerItem *item : planner.items())
        visible += geo.gridViewRect().intersects(planner.itemRect(item, geo)) ? 1 : 0;
    for (auto _ : state) {
        QPainter p(&image);
        planner.paintBoard(p, all, all, 0, scrollX);
    }
    state.counters["visible_items"] = visible;
    state.counters["scroll_x"] = scrollX;
    if (scrollX <= 0)
        state.SkipWithError("the board does not scroll");
}
BENCHMARK(BM_ScrolledBoardPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The first paint after a read: every text in view laid out anew.
void BM_ScrolledBoardFirstPaint(benchmark::State &state)
{
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRect all(0, 0, 1600, 1000);
    int firstOrder = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        auto planner = std::make_unique<Planner>();
        planner->resize(1600, 1000);
        fillWideBoard(*planner, firstOrder);
        firstOrder += 1000;
        const int scrollX = middleScroll(*planner);
        state.ResumeTiming();
        QPainter p(&image);
        planner->paintBoard(p, all, all, 0, scrollX);
        p.end();
        state.PauseTiming();
        planner.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrolledBoardFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The fair baseline: the items in view as rounded rectangles with their
// caption as static texts prepared once, as the board keeps its own.
void BM_ScrolledPlainRects(benchmark::State &state)
{
    Planner planner;
    planner.resize(1600, 1000);
    fillWideBoard(planner);
    const int scrollX = middleScroll(planner);
    const BoardGeometry geo = planner.boardGeometry(QSize(1600, 1000), 0, 0, scrollX, 0);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(true);
    QVector<QRect> rects;
    QVector<QStaticText> texts;
    for (const PlannerItem *item : planner.items()) {
        const QRect r = planner.itemRect(item, geo);
        if (!geo.gridViewRect().intersects(r))
            continue;
        rects << r;
        QStaticText st(item->CaptionText);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), font);
        texts << st;
    }
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setFont(font);
        p.setClipRect(geo.gridViewRect());
        for (int i = 0; i < rects.size(); ++i) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(QColor(180, 180, 193));
            p.setPen(QColor(160, 160, 164));
            p.drawRoundedRect(QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::black);
            p.drawStaticText(rects.at(i).topLeft() + QPoint(3, 1), texts.at(i));
        }
    }
    state.counters["rects"] = rects.size();
}
BENCHMARK(BM_ScrolledPlainRects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr int kDragItems = 2150;

// 43 items of one to four rows in each of the 50 columns, at random rows, so
// that many overlap and stand in lanes.
void fillDragBoard(Planner &planner, int minColumnWidth)
{
    planner.MinColumnWidth = minColumnWidth;
    planner.setPositionGroup(kResources);
    planner.setPositions(kResources * 5);
    QStringList dates, names;
    for (int d = 0; d < 5; ++d)
        dates << kMonday.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
    for (int c = 0; c < kResources * 5; ++c)
        names << QStringLiteral("Laser %1").arg(c % kResources + 1);
    planner.Header.GroupCaptions = dates;
    planner.Header.Captions = names;
    planner.setCaptionTitle(QStringLiteral("<b>Vecka 51</b>"));
    for (int c = 0; c < kResources * 5; ++c) {
        PositionProp &pp = planner.positionProps(c);
        pp.ActiveStart = 4;
        pp.ActiveEnd = 40;
        pp.ColorActive = 15987699;
    }
    QRandomGenerator rng(5);
    const int rows = planner.rowCount();
    planner.beginUpdate();
    for (int i = 0; i < kDragItems; ++i) {
        PlannerItem *item = planner.addItem(QString::number(i + 1));
        const int len = 1 + int(rng.bounded(4));
        item->ItemPos = i % (kResources * 5);
        item->ItemBegin = int(rng.bounded(rows - len + 1));
        item->ItemEnd = item->ItemBegin + len;
        item->ItemRealStartTime = wallClock(kMonday.addDays(item->ItemPos / kResources), QTime(7, 0))
                                      .addSecs(item->ItemBegin * 15 * 60);
        item->ItemRealEndTime = item->ItemRealStartTime.addSecs(len * 15 * 60);
        item->FixedPos = false;
        item->CaptionType = ctText;
        item->CaptionText = QStringLiteral("%1  Svetsning").arg(24000 + i % 500);
        item->CaptionKeepLength = 5;
        item->CaptionFont.setBold(true);
        item->CaptionBkg = 0xE0C080;
        item->Completion = int(rng.bounded(101));
        item->CompletionDisplay = item->Completion ? cdHorizontal : cdNone;
        item->Text << QStringLiteral("<br><b><h1><A href=\"%1\">(3/8)</A></b></h1><br><br>").arg(24000 + i % 500);
    }
    planner.endUpdate();
}

// Adds up the area of the board's paint events.
class PaintMeter : public QObject
{
public:
    qint64 pixels = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

void BM_BoardDrag(benchmark::State &state)
{
    const int minColumnWidth = int(state.range(0));
    const int step = int(state.range(1));
    Planner planner;
    planner.resize(1600, 1000);
    fillDragBoard(planner, minColumnWidth);
    planner.show();
    for (int tries = 0; tries < 100 && !(planner.windowHandle() && planner.windowHandle()->isExposed()); ++tries)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!planner.windowHandle() || !planner.windowHandle()->isExposed()) {
        state.SkipWithError("the board is not shown");
        return;
    }
    QCoreApplication::processEvents();

    // An item in the ninth column, some rows down, pressed on its caption;
    // where columns are widened for their lanes, in the last one in view.
    const BoardGeometry geo = planner.boardGeometry();
    int column = 8;
    while (column > 0 && !geo.columnFullyVisible(column))
        --column;
    QPoint press;
    for (PlannerItem *item : planner.items()) {
        if (item->ItemPos != column || item->ItemBegin < 8 || item->ItemBegin > 20)
            continue;
        const QPoint p = BoardPainter::itemBoxes(planner.TrackWidth, *item, planner.itemRect(item, geo)).caption.center();
        const Planner::HitInfo hit = planner.hitTest(p);
        if (hit.item == item && hit.area == Planner::HitInfo::ItemCaption) {
            press = p;
            break;
        }
    }
    if (press.isNull()) {
        state.SkipWithError("no item to press on");
        return;
    }
    auto mouse = [&planner](QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, QPointF(pos), planner.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&planner, &ev);
    };
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Round and round a 300 x 200 rectangle, clear of the edges where a drag
    // scrolls the board.
    QVector<QPoint> path;
    for (int x = 0; x < 300; x += step)
        path << press + QPoint(x, 0);
    for (int y = 0; y < 200; y += step)
        path << press + QPoint(300, y);
    for (int x = 300; x > 0; x -= step)
        path << press + QPoint(x, 200);
    for (int y = 200; y > 0; y -= step)
        path << press + QPoint(0, y);

    // The drag starts beyond a few pixels from the press.
    mouse(QEvent::MouseMove, press + QPoint(0, 8), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    if (!planner.isMoving()) {
        state.SkipWithError("the drag did not start");
        return;
    }

    PaintMeter meter;
    planner.installEventFilter(&meter);
    int i = 0;
    qint64 moves = 0;
    for (auto _ : state) {
        const QPoint pos = path.at(i);
        i = (i + 1) % path.size();
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        ++moves;
    }
    planner.removeEventFilter(&meter);
    const bool dragging = planner.isMoving();
    mouse(QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    state.counters["items"] = planner.itemCount();
    state.counters["painted_share"] =
        moves > 0 ? double(meter.pixels) / double(moves) / (double(planner.width()) * planner.height()) : 0.0;
    if (!dragging)
        state.SkipWithError("the drag ended on its way");
}
BENCHMARK(BM_BoardDrag)
    ->ArgNames({"min_column_width", "step"})
    ->Args({0, 4})
    ->Args({0, 20})
    ->Args({68, 4})
    ->Args({68, 20})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    createData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_data;
    return 0;
}
