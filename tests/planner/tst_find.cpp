#include "tests/planner/PlanWindowFixture.h"

#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "planner/FindBar.h"
#include "planner/PlanFinder.h"

#include "data/BackgroundFetch.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>

#include <atomic>

// The find field on the plan window: which rows count, the week it goes to,
// the item it selects and the items it outlines, and what it leaves alone.
class TestFind : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { f.stop(); }

    void weekOf_data();
    void weekOf();
    void find_data();
    void find();
    void nextMatchWithF3AndEnter();
    void countsOnlyJobsABoardShows();
    void outlineLastsThroughRefreshesUntilEscape();
    void jumpIsAWeekStep();
    void matchOnAShownBoardStaysThere();
    void scrollsItemIntoView();
    void scrollsItemIntoViewSideways();
    void findWaitsForTheDatabase_data();
    void findWaitsForTheDatabase();
    void addsNoQuery();
    void asksAWeeksResourcesOncePerRead();

private:
    bool startPlan(const QSize &size = QSize(1147, 811));
    void search(const QString &text);
    // A find or a week step goes on when the fetching thread's answers are in.
    bool settled();
    QStringList outlined(Planner *pl) const;
    QString selected(Planner *pl) const;

    PlanWindowFixture f;
};

// Wednesday 2026-12-16 in week 51. Order 100 (unfinished) has rows 1 (Monday),
// 41 (Tuesday) and 42 (Thursday) in the week, and rows at a weekend and in
// the evening, which no board places. Resource 3 comes in week 52: order
// 24107 has a row on it in week 50, where no board can show it.
bool TestFind::startPlan(const QSize &size)
{
    const QStringList rows = {
        "INSERT INTO Orderhuvud (Id, KundId, Godsmärke) VALUES (400, 1, NULL), (500, 1, NULL), (600, 1, NULL), (700, 1, NULL), (800, 1, NULL),"
        " (900, 1, NULL), (24107, 1, NULL), (24108, 1, NULL), (24109, 1, NULL), (24110, 1, NULL), (24111, 1, NULL)",
        "INSERT INTO OrderRad (orderid, radnr, Artikelnummer) VALUES (400, 1, 'X'), (500, 1, 'X'), (600, 1, 'X'),"
        " (700, 1, 'X'), (800, 1, 'X'), (900, 1, 'X'), (24107, 1, 'X'), (24108, 1, 'X'), (24109, 1, 'X'),"
        " (24110, 1, 'X'), (24111, 1, 'X')",
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId) VALUES"
        " (41, '2026-12-15 07:00:00', '2026-12-15 08:00:00', 'Fräsning', 100, 1),"
        " (42, '2026-12-17 09:00:00', '2026-12-17 10:00:00', 'Svetsning ram', 100, 2),"
        " (44, '2026-12-19 10:00:00', '2026-12-19 11:00:00', 'Lördagsjobb', 100, 1),"
        " (45, '2026-12-16 20:00:00', '2026-12-16 21:00:00', 'Kvällsjobb', 100, 1),"
        " (43, '2027-01-05 08:00:00', '2027-01-05 09:00:00', 'Bockning', 400, 1),"
        " (46, '2026-12-18 10:00:00', '2026-12-18 11:00:00', 'Okänd maskin', 500, 3),"
        " (47, '2026-12-08 10:00:00', '2026-12-08 11:00:00', 'Gammalt', 600, 1),"
        " (48, '2026-12-16 17:30:00', '2026-12-16 18:30:00', 'Sent jobb', 700, 2),"
        " (49, '2026-12-22 08:00:00', '2026-12-22 10:00:00', 'Nästa vecka', 800, 3),"
        // Order 900: two weeks back, one week back, and this week on a resource the week lacks.
        " (71, '2026-12-01 13:00:00', '2026-12-01 14:00:00', 'Långt före', 900, 1),"
        " (72, '2026-12-08 13:00:00', '2026-12-08 14:00:00', 'Nära före', 900, 1),"
        " (73, '2026-12-18 13:00:00', '2026-12-18 14:00:00', 'Fel maskin', 900, 3),"
        // Order 24107: this week, week 50 on resource 3 (not there yet), week 52
        // on resource 3, before 07:00, and on a Sunday.
        " (81, '2026-12-17 13:00:00', '2026-12-17 14:00:00', 'Kantpress', 24107, 1),"
        " (82, '2026-12-10 13:00:00', '2026-12-10 14:00:00', 'Kantpress', 24107, 3),"
        " (83, '2026-12-22 13:00:00', '2026-12-22 14:00:00', 'Kantpress', 24107, 3),"
        " (84, '2026-12-16 05:00:00', '2026-12-16 06:30:00', 'Kantpress', 24107, 1),"
        " (85, '2026-12-20 09:00:00', '2026-12-20 12:00:00', 'Kantpress', 24107, 1),"
        // Order 24108 only on resource 3 in week 50; order 24109 only before
        // 07:00, on resource 3 this week.
        " (86, '2026-12-09 09:00:00', '2026-12-09 10:00:00', 'Gradning', 24108, 3),"
        " (87, '2026-12-15 05:00:00', '2026-12-15 06:00:00', 'Blästring', 24109, 3),"
        // Order 24110 only on a Saturday, 24111 only in an evening.
        " (88, '2026-12-19 09:00:00', '2026-12-19 10:00:00', 'Helgarbete', 24110, 1),"
        " (89, '2026-12-16 20:00:00', '2026-12-16 21:00:00', 'Kvällsarbete', 24111, 2)",
    };
    if (!f.start(PlanWindowFixture::at(2026, 12, 16, 10, 0), rows, size))
        return false;
    f.w->activateWindow();
    return QTest::qWaitForWindowActive(f.w.get());
}

void TestFind::search(const QString &text)
{
    QLineEdit *field = f.w->edtFind->field();
    QTest::keyClick(f.w.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(settled());
}

bool TestFind::settled()
{
    return QTest::qWaitFor([this] { return !f.w->edtFind->waiting(); }, 20000) && f.refreshed()
        && !f.w->edtFind->waiting();
}

QStringList TestFind::outlined(Planner *pl) const
{
    QStringList keys;
    for (const PlannerItem *item : pl->items()) {
        if (f.w->edtFind->isHighlighted(item))
            keys << item->DBKey;
    }
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return keys;
}

QString TestFind::selected(Planner *pl) const
{
    return pl->selectedItem() ? pl->selectedItem()->DBKey : QString();
}

void TestFind::weekOf_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDate>("monday");
    using F = PlanWindowFixture;
    const QDate w51(2026, 12, 14), w52(2026, 12, 21);
    QTest::newRow("tuesday morning") << F::at(2026, 12, 15, 8) << F::at(2026, 12, 15, 9) << w51;
    QTest::newRow("before the axis") << F::at(2026, 12, 14, 6) << F::at(2026, 12, 14, 6, 45) << QDate();
    QTest::newRow("reaching into the axis") << F::at(2026, 12, 14, 6, 30) << F::at(2026, 12, 14, 7, 30) << w51;
    QTest::newRow("after the axis") << F::at(2026, 12, 15, 19, 30) << F::at(2026, 12, 15, 20) << QDate();
    QTest::newRow("friday 19:00") << F::at(2026, 12, 18, 19) << F::at(2026, 12, 18, 19, 15) << w51;
    QTest::newRow("friday 19:15") << F::at(2026, 12, 18, 19, 15) << F::at(2026, 12, 18, 19, 30) << QDate();
    QTest::newRow("saturday") << F::at(2026, 12, 19, 9) << F::at(2026, 12, 19, 10) << QDate();
    QTest::newRow("sunday night into monday") << F::at(2026, 12, 20, 22) << F::at(2026, 12, 21, 8) << w52;
}

void TestFind::weekOf()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDate, monday);
    QCOMPARE(PlanFinder::weekOf(start, end, PlanFinder::Axis()), monday);
}

void TestFind::find_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<QString>("selectedKey");
    QTest::addColumn<QStringList>("outlinedKeys");
    QTest::addColumn<QString>("note");

    const QDate w51(2026, 12, 14);
    const QStringList order100 = {"1", "41", "42"};
    QTest::newRow("exact order number: first from today on") << "100" << false << w51 << "42" << order100 << "3 av 3";
    QTest::newRow("designation part in another case") << "sVETSNING RAM" << false << w51 << "42" << order100 << "";
    QTest::newRow("order only three weeks ahead") << "400" << false << QDate(2027, 1, 4) << "43" << QStringList{"43"} << "";
    QTest::newRow("order only before today: the nearest") << "600" << false << QDate(2026, 12, 7) << "47"
                                                           << QStringList{"47"} << "";
    QTest::newRow("finished order, box off") << "200" << false << w51 << "" << QStringList() << "Ingen planering för 200";
    QTest::newRow("finished order, box on") << "200" << true << w51 << "2" << QStringList{"2"} << "";
    QTest::newRow("later row on a resource its week lacks: the nearest before")
        << "900" << false << QDate(2026, 12, 7) << "72" << QStringList{"72"} << "2 av 2";
    QTest::newRow("resource not in its week") << "500" << false << w51 << "" << QStringList()
                                              << "500 ligger på en resurs som vecka 51 inte har";
    QTest::newRow("resource not in a week not shown: not counted") << "24107" << false << w51 << "81"
                                                                   << QStringList{"81"} << "1 av 2";
    QTest::newRow("only on a resource a week not shown lacks, by designation")
        << "gradning" << false << w51 << "" << QStringList() << "24108 ligger på en resurs som vecka 50 inte har";
    QTest::newRow("before 07:00 on a resource the week lacks: named, with why")
        << "24109" << false << w51 << "" << QStringList() << "24109 visas inte i vecka 51: slutar före 07:00";
    QTest::newRow("only on a Saturday") << "24110" << false << w51 << "" << QStringList()
                                        << "24110 visas inte i vecka 51: på lördag";
    QTest::newRow("only in the evening, by designation") << "sarbete" << false << w51 << "" << QStringList()
                                                         << "24111 visas inte i vecka 51: börjar efter 19:15";
    QTest::newRow("no match") << "10234" << false << w51 << "" << QStringList() << "Ingen planering för 10234";
    QTest::newRow("weekend and evening rows do not count") << "jobb" << false << w51 << "48" << QStringList{"48"} << "";
}

void TestFind::find()
{
    QFETCH(QString, query);
    QFETCH(bool, finished);
    QFETCH(QDate, monday);
    QFETCH(QString, selectedKey);
    QFETCH(QStringList, outlinedKeys);
    QFETCH(QString, note);
    QVERIFY(startPlan());
    if (finished) {
        f.w->cbVisaAvslutade->click();
        QVERIFY(f.refreshed());
    }
    search(query);
    QCOMPARE(f.w->dbday1->Day(), monday);
    QCOMPARE(f.w->PL1->Caption.Title, QStringLiteral("<b>Vecka %1</b>").arg(IsoWeek(monday)));
    QCOMPARE(selected(f.w->PL1), selectedKey);
    QCOMPARE(outlined(f.w->PL1), outlinedKeys);
    QCOMPARE(f.w->edtFind->note(), note);
    QCOMPARE(f.w->edtFind->field()->text(), query); // the query stays for Enter and F3
    QVERIFY(f.sink->messages.isEmpty());
}

void TestFind::nextMatchWithF3AndEnter()
{
    QVERIFY(startPlan());
    search(QStringLiteral("100"));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("42"));
    QTest::keyClick(f.w.get(), Qt::Key_F3); // wraps to the first
    QVERIFY(settled());
    QCOMPARE(selected(f.w->PL1), QStringLiteral("1"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("1 av 3"));
    QTest::keyClick(f.w->edtFind->field(), Qt::Key_Return); // Enter again: the next
    QVERIFY(settled());
    QCOMPARE(selected(f.w->PL1), QStringLiteral("41"));
    QTest::keyClick(f.w->PL1, Qt::Key_F3); // from the board as well
    QVERIFY(settled());
    QCOMPARE(selected(f.w->PL1), QStringLiteral("42"));
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14));

    // A new text starts from today again.
    f.w->edtFind->field()->clear();
    search(QStringLiteral("400"));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("43"));
    QTest::keyClick(f.w.get(), Qt::Key_F3); // the only match stays
    QVERIFY(settled());
    QCOMPARE(selected(f.w->PL1), QStringLiteral("43"));
    QCOMPARE(f.w->dbday1->Day(), QDate(2027, 1, 4));
}

// Jobs no board can show are not counted, so the count holds from the first
// match on: week 50 lacks resource 3, the early and the Sunday job are off the axis.
void TestFind::countsOnlyJobsABoardShows()
{
    QVERIFY(startPlan());
    search(QStringLiteral("24107"));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("81"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("1 av 2"));
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 21));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("83"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("2 av 2"));
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("81"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("1 av 2"));
    QVERIFY(f.sink->messages.isEmpty());
}

void TestFind::outlineLastsThroughRefreshesUntilEscape()
{
    QVERIFY(startPlan());
    search(QStringLiteral("100"));
    const QStringList order100 = {"1", "41", "42"};
    QCOMPARE(outlined(f.w->PL1), order100);
    f.w->Button4->click(); // "&Refresh": every item built anew
    QVERIFY(settled());
    QCOMPARE(outlined(f.w->PL1), order100);
    QCOMPARE(selected(f.w->PL1), QStringLiteral("42"));
    f.w->Timer1Timer();
    QCOMPARE(outlined(f.w->PL1), order100);
    f.w->Button1->click(); // a week on: no rows of the order there
    QVERIFY(settled());
    QCOMPARE(outlined(f.w->PL1), QStringList());
    f.w->Button2->click();
    QVERIFY(settled());
    QCOMPARE(outlined(f.w->PL1), order100);

    // Escape in the field ends it.
    f.w->edtFind->field()->setFocus();
    QTest::keyClick(f.w->edtFind->field(), Qt::Key_Escape);
    QCOMPARE(outlined(f.w->PL1), QStringList());
    QCOMPARE(f.w->edtFind->highlightedOrder(), QString());

    // So does a cleared field; and Escape not taken by the board.
    QTest::keyClick(f.w->edtFind->field(), Qt::Key_Return);
    QVERIFY(settled());
    QCOMPARE(outlined(f.w->PL1), order100);
    f.w->edtFind->field()->clear();
    QCOMPARE(outlined(f.w->PL1), QStringList());
    search(QStringLiteral("600"));
    QCOMPARE(outlined(f.w->PL1), QStringList{"47"});
    f.w->PL1->setFocus();
    QTest::keyClick(f.w->PL1, Qt::Key_Escape);
    QCOMPARE(outlined(f.w->PL1), QStringList());
}

void TestFind::jumpIsAWeekStep()
{
    QVERIFY(startPlan());
    f.w->RadioButton3->click();
    QVERIFY(settled());
    search(QStringLiteral("400"));
    // All three days, all three titles, the rows read anew.
    QCOMPARE(f.w->dbday1->Day(), QDate(2027, 1, 4));
    QCOMPARE(f.w->dbday2->Day(), QDate(2027, 1, 11));
    QCOMPARE(f.w->dbDay3->Day(), QDate(2027, 1, 18));
    QCOMPARE(f.w->PL1->Caption.Title, QStringLiteral("<b>Vecka 1</b>"));
    QCOMPARE(f.w->PL2->Caption.Title, QStringLiteral("<b>Vecka 2</b>"));
    QCOMPARE(f.w->PL3->Caption.Title, QStringLiteral("<b>Vecka 3</b>"));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("43"));
    // "> Nuvarande vecka <" comes back as always.
    f.w->Button3->click();
    QVERIFY(settled());
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14));
}

void TestFind::matchOnAShownBoardStaysThere()
{
    QVERIFY(startPlan());
    f.w->RadioButton3->click();
    QVERIFY(settled());
    search(QStringLiteral("800"));
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14)); // week 52 is shown on board 2
    QCOMPARE(selected(f.w->PL2), QStringLiteral("49"));
    QCOMPARE(outlined(f.w->PL2), QStringList{"49"});

    f.w->RadioButton1->click(); // board 2 hidden: the week comes to board 1
    QVERIFY(settled());
    f.w->edtFind->findFirst();
    QVERIFY(settled());
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 21));
    QCOMPARE(selected(f.w->PL1), QStringLiteral("49"));
}

void TestFind::scrollsItemIntoView()
{
    QVERIFY(startPlan(QSize(1147, 420)));
    Planner *pl = f.w->PL1;
    QCOMPARE(pl->scrollPosition(), 0);
    PlannerItem *late = pl->findItem(QStringLiteral("48"));
    QVERIFY(late);
    QVERIFY(!pl->boardGeometry().gridViewRect().contains(pl->itemRect(late, pl->boardGeometry())));
    search(QStringLiteral("700"));
    QCOMPARE(selected(pl), QStringLiteral("48"));
    QVERIFY(pl->scrollPosition() > 0);
    QVERIFY(pl->boardGeometry().gridViewRect().contains(pl->itemRect(late, pl->boardGeometry())));
}

void TestFind::scrollsItemIntoViewSideways()
{
    QVERIFY(startPlan());
    Planner *pl = f.w->PL1;
    PlannerItem *thursday = pl->findItem(QStringLiteral("42"));
    QVERIFY(thursday);
    // Zoomed in, Thursday's columns stand right of the view.
    for (int i = 0; i < 8 && pl->boardGeometry().gridViewRect().contains(pl->itemRect(thursday, pl->boardGeometry())); ++i)
        QTest::keyClick(pl, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(pl->boardGeometry().scrollsHorizontally());
    QCOMPARE(pl->horizontalScrollPosition(), 0);
    QVERIFY(!pl->boardGeometry().gridViewRect().contains(pl->itemRect(thursday, pl->boardGeometry())));
    search(QStringLiteral("100"));
    QCOMPARE(selected(pl), QStringLiteral("42"));
    QVERIFY(pl->horizontalScrollPosition() > 0);
    QVERIFY(pl->boardGeometry().gridViewRect().contains(pl->itemRect(thursday, pl->boardGeometry())));
}

// Holds the fetching thread's first request until released; later ones pass.
struct HoldFirstFetch
{
    QSemaphore entered, gate;
    std::atomic<int> fetches{0};
    HoldFirstFetch()
    {
        BackgroundFetch::setWorkerHook([this] {
            entered.release();
            if (++fetches == 1)
                gate.acquire();
        });
    }
    ~HoldFirstFetch()
    {
        gate.release(100);
        BackgroundFetch::setWorkerHook({});
    }
};

// A match in a week no board shows: the find asks that week's resources and
// its rows on the fetching thread and goes on when they are in, unless the
// planner stepped to a week of their own or typed meanwhile.
void TestFind::findWaitsForTheDatabase_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<QString>("selectedKey");
    QTest::addColumn<QString>("note");
    QTest::newRow("nothing") << "" << QDate(2027, 1, 4) << "43" << "";
    QTest::newRow("a week step") << "step" << QDate(2026, 12, 21) << "" << "";
    QTest::newRow("typing") << "type" << QDate(2026, 12, 14) << "" << "";
    QTest::newRow("escape") << "escape" << QDate(2026, 12, 14) << "" << "";
}

void TestFind::findWaitsForTheDatabase()
{
    QFETCH(QString, meanwhile);
    QFETCH(QDate, monday);
    QFETCH(QString, selectedKey);
    QFETCH(QString, note);
    QVERIFY(startPlan());
    QLineEdit *field = f.w->edtFind->field();
    auto hold = std::make_unique<HoldFirstFetch>();
    QTest::keyClick(f.w.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("400"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(hold->entered.tryAcquire(1, 10000));
    // Nothing moves while the answer is out; the window goes on.
    QVERIFY(f.w->edtFind->waiting());
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14));
    QCOMPARE(selected(f.w->PL1), QString());
    if (meanwhile == QLatin1String("step"))
        f.w->Button1->click();
    else if (meanwhile == QLatin1String("type"))
        QTest::keyClick(field, Qt::Key_1);
    else if (meanwhile == QLatin1String("escape"))
        QTest::keyClick(field, Qt::Key_Escape);
    hold->gate.release();
    QVERIFY(settled());
    QCOMPARE(f.w->dbday1->Day(), monday);
    QCOMPARE(f.w->PL1->Caption.Title, QStringLiteral("<b>Vecka %1</b>").arg(IsoWeek(monday)));
    QCOMPARE(selected(f.w->PL1), selectedKey);
    QCOMPARE(f.w->edtFind->note(), note);
    QVERIFY(!f.w->edtFind->waiting());
    QVERIFY(f.sink->messages.isEmpty());
}

// Counts how often the data sets run.
class OpenCounter : public DataSetObserver
{
public:
    void dataSetOpened(DataSet *) override { ++opens; }
    int opens = 0;
};

void TestFind::addsNoQuery()
{
    QVERIFY(startPlan());
    OpenCounter counter;
    f.dm->qryPlanering->addObserver(&counter);
    f.dm->spResourceDatasource->addObserver(&counter);
    f.dm->qryVecka->addObserver(&counter);
    search(QStringLiteral("100"));
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    search(QStringLiteral("10234"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("Ingen planering för 10234"));
    QCOMPARE(counter.opens, 0);
    f.dm->qryPlanering->removeObserver(&counter);
    f.dm->spResourceDatasource->removeObserver(&counter);
    f.dm->qryVecka->removeObserver(&counter);
}

// A week no board shows is asked for its resources once, by the find field's
// own resource set; again only after the plan is read anew. The boards'
// resource set is left alone.
void TestFind::asksAWeeksResourcesOncePerRead()
{
    QVERIFY(startPlan());
    f.w->RadioButton3->click(); // weeks 51-53: only week 50 is not shown
    QVERIFY(f.refreshed());
    auto *weekSet = f.w->edtFind->findChild<DataSet *>(QStringLiteral("spWeekResources"));
    QVERIFY(weekSet);
    OpenCounter asked, boards;
    weekSet->addObserver(&asked);
    f.dm->spResourceDatasource->addObserver(&boards);
    search(QStringLiteral("24107"));
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("1 av 2"));
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    QCOMPARE(selected(f.w->PL2), QStringLiteral("83"));
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    QCOMPARE(asked.opens, 1);
    QCOMPARE(boards.opens, 0);
    QCOMPARE(f.w->dbday1->Day(), QDate(2026, 12, 14));

    f.w->Button4->click(); // "&Refresh"
    QVERIFY(f.refreshed());
    QTest::keyClick(f.w.get(), Qt::Key_F3);
    QVERIFY(settled());
    QCOMPARE(f.w->edtFind->note(), QStringLiteral("2 av 2"));
    QCOMPARE(asked.opens, 2);
    weekSet->removeObserver(&asked);
    f.dm->spResourceDatasource->removeObserver(&boards);
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
