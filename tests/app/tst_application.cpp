#include "AppError.h"
#include "Application.h"
#include "Contrast.h"
#include "DarkStyle.h"
#include "RecordingMessageSink.h"
#include "Termination.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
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
    void darkBarIndicatorsStandOut_data();
    void darkBarIndicatorsStandOut();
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

void TestApplication::darkBarIndicatorsStandOut_data()
{
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("checked");
    QTest::newRow("radio button") << true << false;
    QTest::newRow("radio button, checked") << true << true;
    QTest::newRow("check box") << false << false;
    QTest::newRow("check box, checked") << false << true;
}

// The radio buttons and the check box of the dark top bar: their rim stands
// out from the bar by at least 3:1.
void TestApplication::darkBarIndicatorsStandOut()
{
    QFETCH(bool, radio);
    QFETCH(bool, checked);
    applyDarkStyle(*qApp);
    QWidget bar;
    bar.setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(&bar);
    QAbstractButton *button = radio ? static_cast<QAbstractButton *>(new QRadioButton(QStringLiteral("1"), &bar))
                                    : new QCheckBox(QStringLiteral("Visa även avslutade"), &bar);
    button->setChecked(checked);
    layout->addWidget(button);
    bar.resize(300, 41);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage img = bar.grab().toImage();
    const QColor background = img.pixelColor(1, 1);
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QRect indicator = button->style()
                                ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                                 &opt, button)
                                .translated(button->pos());
    QVERIFY(indicator.width() > 6);
    // Along the middle row, the first pixels of the indicator are its rim.
    double best = 1;
    const int y = indicator.center().y();
    for (int x = indicator.left(); x < indicator.left() + 3; ++x)
        best = std::max(best, contrastRatio(img.pixelColor(x, y), background));
    QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_application.moc"
