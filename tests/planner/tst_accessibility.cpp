// What a screen reader finds in the plan window and hears as the selection
// moves, read through Qt's accessibility interfaces as a platform bridge
// reads them.
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "data/DataSet.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "planner/FindBar.h"
#include "tests/planner/PlanWindowFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// The name is copied while the event is being handled, so later checks do not depend on the
// interface still existing.
struct Heard
{
    QAccessible::Event type;
    QString name;
};
// A global because the update handler is a plain function pointer and carries no object. It keeps
// growing until init() or a test clears it.
QVector<Heard> g_heard;

// Handler for every accessibility update. An event without an interface is still kept, with an
// empty name, so it cannot slip past a check of the event order.
void record(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    g_heard.append({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

// Every descendant of iface, depth first.
void walk(QAccessibleInterface *iface, QVector<QAccessibleInterface *> &out, int depth = 0)
{
    // The depth limit ends the recursion should a faulty tree lead back to itself; null children
    // are skipped.
    if (!iface || depth > 40)
        return;
    // The parent goes in before its children, which gives the reading order of the tree.
    out.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), out, depth + 1);
}

// Looks at direct children only and returns the first match. A null parent skips the loop and
// gives null, so jobs() can pass on a missing board without a check.
QAccessibleInterface *childWithRole(QAccessibleInterface *parent, QAccessible::Role role)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        QAccessibleInterface *c = parent->child(i);
        if (c && c->role() == role)
            return c;
    }
    return nullptr;
}

// The names come in child order, which for the job list is the order the keys move in. A null
// parent gives an empty list.
QStringList names(QAccessibleInterface *parent)
{
    QStringList list;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        list << parent->child(i)->text(QAccessible::Name);
    return list;
}

} // namespace

// The recorder and active accessibility are set up once for the whole run. Each test then builds
// its own window through start(), and cleanup() takes it down.
class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boardIsNamedAndListsItsJobs();
    void headersAndHoursAreText();
    void jobNamesAndDescriptions_data();
    void jobNamesAndDescriptions();
    void selectionFollowsTheKeys();
    void focusGoesToTheSelectedJob();
    void actionsOpenTheOrderAndSelect();
    void jobsOfAReadComeAndGo();
    void windowAndTopBarAreNamed();

private:
    bool start();
    // Takes 0 to 2 for the three boards and does not check the range. The interface is asked for
    // at each call because every test has a new window.
    QAccessibleInterface *board(int i = 0) const
    {
        Planner *boards[] = {m_f.w->PL1, m_f.w->PL2, m_f.w->PL3};
        return QAccessible::queryAccessibleInterface(boards[i]);
    }
    QAccessibleInterface *jobs(int i = 0) const { return childWithRole(board(i), QAccessible::List); }

    // Reused by all tests; each start writes a new database file under the next number, so changes
    // one test makes to the rows do not reach another.
    PlanWindowFixture m_f;
};

// Week 51 of 2026: Monday 14 to Friday 18 December.
static const QStringList kRows = {
    // A second job of order 100 on Monday, after the first.
    "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId) VALUES"
    " (10, '2026-12-14 09:00:00', '2026-12-14 11:00:00', 'Kantning', NULL, 100, 2),"
    // Three days long: shown in the header band from Tuesday to Thursday.
    " (11, '2026-12-15 14:00:00', '2026-12-17 10:00:00', 'Svetsning ram', NULL, 100, 2),"
    // Wednesday, laser.
    " (12, '2026-12-16 07:00:00', '2026-12-16 09:00:00', 'Gradning', NULL, 100, 1)",
};

// Qt drops accessibility updates while accessibility is inactive, so without setActive(true) the
// recorder would hear nothing and the event checks would fail.
void TestAccessibility::initTestCase()
{
    // As a platform bridge does once a screen reader listens: every event
    // reaches the recorder instead.
    QAccessible::installUpdateHandler(record);
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

// Also drops what the teardown of the previous test's window may have reported.
void TestAccessibility::init()
{
    g_heard.clear();
}

// Qt Test runs this after a failed check too, so a test that returns early still releases its
// window, database and fixed clock.
void TestAccessibility::cleanup()
{
    m_f.stop();
}

// The clock stands at Wednesday 16 December 10:00, which puts week 51 on board 1. False means the
// window did not show, did not become active or did not finish reading.
bool TestAccessibility::start()
{
    if (!m_f.start(PlanWindowFixture::at(2026, 12, 16, 10), kRows))
        return false;
    // Keyboard focus, and with it the focus events, needs an active window. The second wait lets a
    // read begun meanwhile finish before the test looks.
    m_f.w->activateWindow();
    return QTest::qWaitForWindowActive(m_f.w.get()) && m_f.refreshed();
}

void TestAccessibility::boardIsNamedAndListsItsJobs()
{
    QVERIFY(start());
    QAccessibleInterface *b = board();
    QVERIFY(b);
    QCOMPARE(b->role(), QAccessible::Pane);
    QCOMPARE(b->text(QAccessible::Name), QString::fromUtf8("Vecka 51, 14–18 december 2026"));
    // One sample job plus rows 10, 11 and 12. The three-day job counts once although it covers
    // three days.
    QCOMPARE(b->text(QAccessible::Description), QStringLiteral("4 jobb"));
    QVERIFY(b->state().focusable);

    QAccessibleInterface *list = jobs();
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Jobb"));
    QCOMPARE(list->parent(), b);
    // Keyboard order: day, then resource, then start; the three-day job once.
    QCOMPARE(names(list), (QStringList{QString::fromUtf8("100 Laserskärning"), QStringLiteral("100 Kantning"),
                                       QStringLiteral("100 Svetsning ram"), QStringLiteral("100 Gradning")}));
    // A bridge moves both up and down the tree, so parent, child and index must agree for each
    // job.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *job = list->child(i);
        QCOMPARE(job->role(), QAccessible::ListItem);
        QCOMPARE(job->parent(), list);
        QCOMPARE(list->indexOfChild(job), i);
        QVERIFY(job->state().selectable);
        QVERIFY(!job->state().selected);
        // Where a pointer finds it, the same job answers.
        const QRect r = job->rect();
        // Checked before the hit test, since the centre of an invalid rectangle would point
        // nowhere useful.
        QVERIFY2(r.isValid(), qPrintable(job->text(QAccessible::Name)));
        // The board is asked, not the list, and must answer with the job itself, one level further
        // down. Both rect() and childAt() use screen coordinates.
        QCOMPARE(b->childAt(r.center().x(), r.center().y()), job);
    }
    // Every job is reachable by walking the tree from the window.
    QVector<QAccessibleInterface *> all;
    // Starting at the window proves that the board is linked into its tree; querying the board
    // directly, as above, would not show a break there.
    walk(QAccessible::queryAccessibleInterface(m_f.w.get()), all);
    QStringList listed;
    for (QAccessibleInterface *i : all) {
        if (i->role() == QAccessible::ListItem)
            listed << i->text(QAccessible::Name);
    }
    // Only containment is checked, because the walk gathers list items from the whole window and
    // not from board 1 alone.
    QVERIFY2(listed.contains(QStringLiteral("100 Gradning")), qPrintable(listed.join(QLatin1Char('|'))));
}

void TestAccessibility::headersAndHoursAreText()
{
    QVERIFY(start());
    QAccessibleInterface *b = board();
    QStringList columns, days, hours;
    for (int i = 0; i < b->childCount(); ++i) {
        QAccessibleInterface *c = b->child(i);
        QCOMPARE(b->indexOfChild(c), i);
        QCOMPARE(c->parent(), b);
        // Day and resource headers share one role and are told apart by the comma: "Laser, måndag
        // 14 december" is a resource column, "måndag 14 december" a day.
        if (c->role() == QAccessible::ColumnHeader)
            (c->text(QAccessible::Name).contains(QLatin1Char(',')) ? columns : days) << c->text(QAccessible::Name);
        else if (c->role() == QAccessible::RowHeader)
            hours << c->text(QAccessible::Name);
    }
    QCOMPARE(days, (QStringList{QString::fromUtf8("måndag 14 december"), QStringLiteral("tisdag 15 december"),
                                QStringLiteral("onsdag 16 december"), QStringLiteral("torsdag 17 december"),
                                QStringLiteral("fredag 18 december")}));
    // Two resources this week (welding starts the next).
    QCOMPARE(columns.size(), 10);
    QCOMPARE(columns.first(), QString::fromUtf8("Laser, måndag 14 december"));
    // Columns run day by day with two resources each, so index 3 is 1 * 2 + 1: the second day,
    // second resource.
    QCOMPARE(columns.at(3), QStringLiteral("Kant, tisdag 15 december"));
    QCOMPARE(hours.first(), QStringLiteral("07:00"));
    QCOMPARE(hours.last(), QStringLiteral("19:00"));
    // 07:00 to 19:00 with both ends included: 19 - 7 + 1 = 13.
    QCOMPARE(hours.size(), 13);
}

// The name is the key the test finds the job by. All three jobs belong to order 100, so the
// reported row count is the same in each description.
void TestAccessibility::jobNamesAndDescriptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("one day") << QString::fromUtf8("100 Laserskärning")
                             << QString::fromUtf8("Laser, måndag 14 december 07:05–08:10, 3 av 8 rader rapporterade");
    QTest::newRow("other resource") << QStringLiteral("100 Kantning")
                                    << QString::fromUtf8("Kant, måndag 14 december 09:00–11:00, 3 av 8 rader rapporterade");
    // A job that ends on another day gives a date at both ends. A job within one day gives its
    // date once, followed by the two times.
    QTest::newRow("three days")
        << QStringLiteral("100 Svetsning ram")
        << QString::fromUtf8("Kant, tisdag 15 december 14:00 – torsdag 17 december 10:00, 3 av 8 rader rapporterade");
}

void TestAccessibility::jobNamesAndDescriptions()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QVERIFY(start());
    QAccessibleInterface *list = jobs();
    QAccessibleInterface *job = nullptr;
    // The loop runs on after a match, which is harmless here because the names in this week are
    // distinct.
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->text(QAccessible::Name) == name)
            job = list->child(i);
    }
    // On failure the message lists the names that were found, which shows whether the job is
    // missing or just named differently.
    QVERIFY2(job, qPrintable(names(list).join(QLatin1Char('|'))));
    QCOMPARE(job->text(QAccessible::Description), description);
}

void TestAccessibility::selectionFollowsTheKeys()
{
    QVERIFY(start());
    Planner *pl = m_f.w->PL1;
    pl->setFocus(Qt::TabFocusReason);
    // The focus change may arrive through the event loop, so it is waited for; keys sent earlier
    // could be lost.
    QTRY_VERIFY(pl->hasFocus());
    QAccessibleInterface *list = jobs();

    // One key press, the job it should leave selected, and the exact events in their order.
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString selected; // "" when none
        QVector<QAccessible::Event> events;
    };
    // Over the four jobs the selection goes first, second, fourth, third, none. Home has no
    // SelectionRemove because nothing was selected before it, and Escape takes no new job, so no
    // job gets Focus.
    const QVector<Step> steps = {
        {Qt::Key_Home, Qt::NoModifier, QString::fromUtf8("100 Laserskärning"),
         {QAccessible::SelectionAdd, QAccessible::Focus}},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("100 Kantning"),
         {QAccessible::SelectionRemove, QAccessible::SelectionAdd, QAccessible::Focus}},
        {Qt::Key_End, Qt::NoModifier, QStringLiteral("100 Gradning"),
         {QAccessible::SelectionRemove, QAccessible::SelectionAdd, QAccessible::Focus}},
        {Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("100 Svetsning ram"),
         {QAccessible::SelectionRemove, QAccessible::SelectionAdd, QAccessible::Focus}},
        {Qt::Key_Escape, Qt::NoModifier, QString(), {QAccessible::SelectionRemove}},
    };
    QString previous;
    for (const Step &s : steps) {
        // Each step is judged on its own events, without those from taking focus or from the step
        // before.
        g_heard.clear();
        QTest::keyClick(pl, s.key, s.modifiers);
        QVector<QAccessible::Event> events;
        QStringList heardNames;
        for (const Heard &h : std::as_const(g_heard)) {
            // Focus events bearing the board's own name are left out, so a report that focus is
            // back on the board after Escape does not count.
            if (h.type == QAccessible::SelectionAdd || h.type == QAccessible::SelectionRemove
                || (h.type == QAccessible::Focus && h.name != list->parent()->text(QAccessible::Name))) {
                events << h.type;
                heardNames << h.name;
            }
        }
        const QString where = QKeySequence(s.key | s.modifiers).toString();
        QVERIFY2(events == s.events, qPrintable(where + QLatin1String(": ") + heardNames.join(QLatin1Char('|'))));
        // What was said: the job left, then the job taken.
        if (!previous.isEmpty())
            QCOMPARE(heardNames.first(), previous);
        // The event lists matched above, so there is at least one name here. After Tab the names
        // are "100 Laserskärning", "100 Kantning", "100 Kantning".
        if (!s.selected.isEmpty())
            QCOMPARE(heardNames.last(), s.selected);
        // The states follow: exactly the selected job is selected and focused.
        QStringList selected;
        for (int i = 0; i < list->childCount(); ++i) {
            // A state is a snapshot, so it is fetched anew after each key.
            const QAccessible::State st = list->child(i)->state();
            if (st.selected) {
                QVERIFY(st.focused);
                selected << list->child(i)->text(QAccessible::Name);
            } else {
                QVERIFY(!st.focused);
            }
        }
        // With nothing selected the expected value is an empty list; a list holding one empty
        // string would have size 1 and never match.
        QCOMPARE(selected, s.selected.isEmpty() ? QStringList() : QStringList{s.selected});
        previous = s.selected;
    }
}

// Selecting from code marks a job as selected only. It counts as focused once its board has the
// keyboard focus.
void TestAccessibility::focusGoesToTheSelectedJob()
{
    QVERIFY(start());
    Planner *pl = m_f.w->PL1;
    // Items are found by the row's Id: 10 is "100 Kantning", second in keyboard order and
    // therefore child 1 below.
    pl->selectItem(pl->findItem(QStringLiteral("10")));
    QAccessibleInterface *job = jobs()->child(1);
    QCOMPARE(job->text(QAccessible::Name), QStringLiteral("100 Kantning"));
    QVERIFY(job->state().selected);
    QVERIFY(!job->state().focused); // the board has no focus yet

    g_heard.clear();
    // Focus is first put elsewhere so that the next line is a real change; setting focus on a
    // widget that already has it sends no event.
    m_f.w->edtFind->field()->setFocus(Qt::OtherFocusReason);
    pl->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!g_heard.isEmpty() && g_heard.last().type == QAccessible::Focus
                && g_heard.last().name == QStringLiteral("100 Kantning"));
    // The board's own focus event came first: a screen reader ends on the job.
    bool boardHeard = false;
    // The wait above made the job's event the last one, so a board event found anywhere in the log
    // came before it.
    for (const Heard &h : std::as_const(g_heard))
        boardHeard = boardHeard || (h.type == QAccessible::Focus && h.name == board()->text(QAccessible::Name));
    QVERIFY(boardHeard);
    QVERIFY(job->state().focused);
}

void TestAccessibility::actionsOpenTheOrderAndSelect()
{
    QVERIFY(start());
    Planner *pl = m_f.w->PL1;
    QAccessibleInterface *job = jobs()->child(3);
    QCOMPARE(job->text(QAccessible::Name), QStringLiteral("100 Gradning"));
    QAccessibleActionInterface *actions = job->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The menu action is only looked for, not run.
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    // One action must do both: give the board the keyboard focus and select the job.
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    QVERIFY(pl->hasFocus());
    QCOMPARE(pl->selectedItem(), pl->findItem(QStringLiteral("12")));

    // Press: the job's order window opens, as Enter on the job does.
    QVariant order;
    // Queued before the press because the order window is modal and holds doAction() until it
    // closes. The timer fires inside that window's own event loop, reads the order number and
    // closes it.
    QTimer::singleShot(0, this, [&] {
        if (auto *w = qobject_cast<TfrmPlaneringOrderradInfo *>(QApplication::activeModalWidget())) {
            order = w->spOrderKvarAttTillverka->param(QStringLiteral("@Orderid"));
            w->close();
        }
    });
    actions->doAction(QAccessibleActionInterface::pressAction());
    // If no order window was found, order is still an empty QVariant, which converts to 0 and
    // fails here.
    QCOMPARE(order.toInt(), 100);
    // Nothing was moved by any of it.
    QCOMPARE(DataFixture::scalar(m_f.path, "SELECT Starttid || ResursId FROM Planering WHERE Id = 12"),
             QStringLiteral("2026-12-16 07:00:001"));
}

// One job is removed and one added, so the count stays 4 and only the names show that the list has
// changed.
void TestAccessibility::jobsOfAReadComeAndGo()
{
    QVERIFY(start());
    QAccessibleInterface *list = jobs();
    QCOMPARE(list->childCount(), 4);
    // Written straight into the file, as another program would do it. An empty string back means
    // that both statements succeeded.
    QCOMPARE(DataFixture::exec(m_f.path, {"DELETE FROM Planering WHERE Id = 12",
                                          "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, OrderhuvudId, ResursId)"
                                          " VALUES (13, '2026-12-18 07:00:00', '2026-12-18 08:00:00', 'Packning', 100, 1)"}),
             QString());
    m_f.w->Button4->click();
    QVERIFY(m_f.refreshed());
    // The new job is on Friday and so comes last. The list interface fetched before the read is
    // used again here, so it has to survive a refresh.
    QTRY_COMPARE(names(list).last(), QStringLiteral("100 Packning"));
    QCOMPARE(list->childCount(), 4);
    QVERIFY(!names(list).contains(QStringLiteral("100 Gradning")));
}

void TestAccessibility::windowAndTopBarAreNamed()
{
    QVERIFY(start());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_f.w.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), m_f.w->windowTitle());
    QVERIFY(!m_f.w->windowTitle().isEmpty());

    QAccessibleInterface *radio = QAccessible::queryAccessibleInterface(m_f.w->RadioButton2);
    QAccessibleInterface *group = radio->parent();
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Antal veckor"));
    // Exactly these three children, so nothing else is read out as part of the group.
    QCOMPARE(names(group), (QStringList{"1", "2", "3"}));

    // The week buttons show texts such as "V  >", which say little when read aloud, so their
    // spoken names are checked against full words.
    const QVector<QPair<QWidget *, QString>> named = {
        {m_f.w->Button2, QString::fromUtf8("Föregående vecka")},
        {m_f.w->Button1, QString::fromUtf8("Nästa vecka")},
        {m_f.w->Button3, QStringLiteral("Nuvarande vecka")},
        {m_f.w->edtFind->field(), QString::fromUtf8("Sök order eller beteckning")},
    };
    for (const auto &[widget, name] : named) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
