#include "AppError.h"
#include "Application.h"
#include "RecordingMessageSink.h"
#include "Termination.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void init() { Termination::reset(); }

    void exceptionFromHandlerIsReportedAndProgramGoesOn();
    void runGuardedReports();
    void abortIsSilent();
    void requestBeforeLoopEndsLoopAtOnce();
    void requestWaitsWhileMessageBoxIsUp();
    void requestDuringLoopEndsIt();
};

void TestApplication::exceptionFromHandlerIsReportedAndProgramGoesOn()
{
    RecordingMessageSink sink;
    bool after = false;
    QTimer::singleShot(0, qApp, [] { throw ConvertError(QStringLiteral("'x' is not a valid integer value")); });
    QTimer::singleShot(10, qApp, [&] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(sink.messages, QStringList{QStringLiteral("'x' is not a valid integer value")});
}

void TestApplication::runGuardedReports()
{
    RecordingMessageSink sink;
    Application::runGuarded([] { throw std::runtime_error("plain"); });
    QCOMPARE(sink.messages, QStringList{QStringLiteral("plain")});
}

void TestApplication::abortIsSilent()
{
    RecordingMessageSink sink;
    Application::runGuarded([] { throw AbortError(); });
    bool after = false;
    QTimer::singleShot(0, qApp, [] { throw AbortError(); });
    QTimer::singleShot(10, qApp, [&] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(sink.messages.isEmpty());
}

void TestApplication::requestBeforeLoopEndsLoopAtOnce()
{
    Termination::request();
    QVERIFY(Termination::requested());
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [&] { guardFired = true; QCoreApplication::exit(1); });
    guard.start(5000);
    Termination::mainLoopStarting();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!guardFired); // ended by the request, not by the guard

}

void TestApplication::requestWaitsWhileMessageBoxIsUp()
{
    bool boxUp = true;
    Termination::setDeferWhile([&] { return boxUp; });
    QElapsedTimer t;
    t.start();
    qint64 boxClosedAt = -1;
    QTimer::singleShot(300, qApp, [&] { boxUp = false; boxClosedAt = t.elapsed(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    Termination::mainLoopStarting();
    Termination::request();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(boxClosedAt >= 0);
    QVERIFY(t.elapsed() >= boxClosedAt);
    Termination::setDeferWhile(nullptr);
}

void TestApplication::requestDuringLoopEndsIt()
{
    bool codeAfterRequestRan = false;
    QTimer::singleShot(50, qApp, [&] {
        Termination::request();
        codeAfterRequestRan = true; // the code that asks goes on
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    Termination::mainLoopStarting();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(codeAfterRequestRan);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_application.moc"
