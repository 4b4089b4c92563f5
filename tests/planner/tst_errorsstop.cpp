// A handler's error stops in the handler: it reaches the general error
// report (the message sink) and never unwinds through Qt's frames to the
// application object. Each case sets off a real failure in one kind of entry
// from Qt: a button's slot, a timer, a mouse handler.
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "tests/planner/PlanWindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// What unwinds through Qt ends here; a program of ours would report it too,
// but only after Qt's frames were unwound without their cleanups.
class TestApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const AppError &e) {
            escaped << e.message();
        } catch (...) {
            escaped << QStringLiteral("(not an AppError)");
        }
        return false;
    }
    QStringList escaped;
};

TestApp *app() { return static_cast<TestApp *>(qApp); }

} // namespace

class TestErrorsStop : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_f.stop(); }
    void errorStopsInItsHandler_data();
    void errorStopsInItsHandler();

private:
    PlanWindowFixture m_f;
};

void TestErrorsStop::errorStopsInItsHandler_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("breakage"); // what goes wrong in the database
    QTest::addColumn<QString>("reported"); // part of the general report's text
    // The next week's resources come from a procedure that no longer runs.
    QTest::newRow("slot: the next-week button")
        << "slot" << "UPDATE StoredProcedures SET Body = 'SELECT Id, Namn FROM Nowhere' WHERE Name = 'ResourceDatasource'"
        << "Nowhere";
    // The minute's read meets a plan that is gone.
    QTest::newRow("timer: the minute's read") << "timer" << "DROP TABLE Planering" << "Planering";
    // A dragged job's write fails: its table is gone.
    QTest::newRow("mouse: letting go of a drag") << "mouse" << "ALTER TABLE Planering RENAME TO Gone" << "Planering";
}

void TestErrorsStop::errorStopsInItsHandler()
{
    QFETCH(QString, entry);
    QFETCH(QString, breakage);
    QFETCH(QString, reported);
    QVERIFY(m_f.start(PlanWindowFixture::at(2026, 12, 16, 10), {}));
    QVERIFY(m_f.refreshed());
    app()->escaped.clear();
    QCOMPARE(DataFixture::exec(m_f.path, {breakage}), QString());

    if (entry == QLatin1String("slot")) {
        QTest::mouseClick(m_f.w->Button1, Qt::LeftButton);
    } else if (entry == QLatin1String("timer")) {
        m_f.w->Timer1->start(1);
    } else {
        Planner *pl = m_f.w->PL1;
        PlannerItem *job = pl->findItem(QStringLiteral("1"));
        QVERIFY(job);
        const BoardGeometry geo = pl->boardGeometry();
        const QRect r = pl->itemRect(job, geo);
        const QPoint grab(r.center().x(), r.top() + 4);
        QTest::mousePress(pl, Qt::LeftButton, {}, grab);
        QTest::mouseMove(pl, grab + QPoint(0, 6));
        QTest::mouseMove(pl, grab + QPoint(0, 4 * geo.params().displayScale));
        QTest::mouseRelease(pl, Qt::LeftButton, {}, grab + QPoint(0, 4 * geo.params().displayScale));
    }

    // The report came, the error went no further, and the window is there.
    QTRY_VERIFY(!m_f.sink->messages.isEmpty() && m_f.sink->messages.join(QLatin1Char('\n')).contains(reported));
    QVERIFY2(app()->escaped.isEmpty(), qPrintable(app()->escaped.join(QLatin1Char('|'))));
    QVERIFY(m_f.w->isVisible());
}

int main(int argc, char **argv)
{
    TestApp a(argc, argv);
    TestErrorsStop t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_errorsstop.moc"
