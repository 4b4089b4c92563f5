/*
 * Drives the hint controller with pointer moves and checks when it asks a control for a hint,
 * shows it, hides it and paints it. CurStatus is followed through 0 (idle), 1 (a control is
 * captured and the delay runs) and 2 (the hint is shown). Tests call DoTimer directly for each
 * tick, so they need not wait for the delay to pass. Every test starts from a fresh window with
 * three controls, two of them registered with callbacks that count their calls, and from a fresh
 * controller.
 */
#include "core/AppError.h"
#include "hint/EditNew.h"
#include "tests/common/RecordingMessageSink.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Registers controls the way a control that wants hints would.
class TestController : public THintController
{
public:
    using THintController::THintController;
    using THintController::DoTimer;

    // This and the accessors below open up members of the base class, so that the tests can
    // register controls and look at the timer and the tick count.
    void Register(QWidget *Control, const THintProc &Proc) { RegisterControl(Control, Proc); }
    QTimer *timer() const { return Timer; }
    int counter() const { return Counter; }
};

// What a control's callback saw, and what it answers.
struct Callback
{
    // Counts refusals as well, since it is raised before show is looked at.
    int calls = 0;
    // In screen coordinates, as the controller passes them.
    QPoint lastPos;
    // When false, the callback declines and no hint is shown.
    bool show = true;
    QString text = QStringLiteral("Hint");
};

// The returned callback holds both pointers, not copies. They must outlive its use, and a change
// to Cb after registering counts from the next call on.
THintProc showingProc(TestController *C, Callback *Cb)
{
    return [C, Cb](const QPoint &CurPos) {
        ++Cb->calls;
        Cb->lastPos = CurPos;
        if (!Cb->show)
            return false;
        // Well clear of the test window: windows here have no stacking order.
        C->ActivateHint(QRect(CurPos + QPoint(0, 200), QSize(120, 30)), Cb->text);
        return true;
    };
}

// A real pointer move onto W at Pos. The platform drops a move that does not
// change the position, so one landing where the pointer already is first
// steps aside on the same widget.
void moveOver(QWidget *W, const QPoint &Pos = QPoint(10, 10))
{
    // With the pointer already at (10, 10) of W, it goes to (11, 11) first and then back, so at
    // least one real move arrives.
    if (W->mapToGlobal(Pos) == QCursor::pos())
        QTest::mouseMove(W, Pos + QPoint(1, 1));
    QTest::mouseMove(W, Pos);
}

// Every channel must be below 128, which also accepts the softened edges of black text. Aqua is
// not dark, as its green and blue are 255.
bool isDark(QRgb P)
{
    return qRed(P) < 128 && qGreen(P) < 128 && qBlue(P) < 128;
}

// An exact match will do here: the inset is a plain fill with no blended pixels.
bool isAqua(QRgb P)
{
    return qRed(P) == 0 && qGreen(P) == 255 && qBlue(P) == 255;
}

} // namespace

class TestHint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restingOnControlAsksAtSecondTick();
    void falseCallbackReturnsToIdle();
    void moveToOtherControlSwitchesCapture_data();
    void moveToOtherControlSwitchesCapture();
    void moveOverHintWindowHidesIt();
    void delayChangeTakesEffectAtNextReset();
    void processWideControllerStaysIdle();
    void brokenLimitsLeaveItIdle_data();
    void brokenLimitsLeaveItIdle();
    void hintProcListIndexing_data();
    void hintProcListIndexing();
    void paintsFrameBackgroundAndText_data();
    void paintsFrameBackgroundAndText();

private:
    // Owns the three controls through its layout, so the plain pointers below are valid only as
    // long as it lives.
    std::unique_ptr<QWidget> m_host;
    QWidget *m_a = nullptr; // registered
    QWidget *m_b = nullptr; // registered
    QWidget *m_c = nullptr; // never registered
    std::unique_ptr<TestController> m_ctl;
    // The registered callbacks keep the addresses of this and m_cbB, so both are reset in place by
    // assignment.
    Callback m_cbA;
    Callback m_cbB;
};

// The delay is set before the controller is built, because a new controller is expected to start
// with that interval already on its timer.
void TestHint::init()
{
    BaseShowHintDelay = 300;
    m_host = std::make_unique<QWidget>();
    auto *Layout = new QHBoxLayout(m_host.get());
    m_a = new QWidget;
    m_b = new QWidget;
    m_c = new QWidget;
    for (QWidget *W : {m_a, m_b, m_c}) {
        W->setMinimumSize(60, 40);
        // Without tracking, Qt reports moves to a widget only while a button is pressed.
        W->setMouseTracking(true);
        Layout->addWidget(W);
    }
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));

    m_cbA = Callback();
    m_cbB = Callback();
    m_ctl = std::make_unique<TestController>();
    m_ctl->Register(m_a, showingProc(m_ctl.get(), &m_cbA));
    m_ctl->Register(m_b, showingProc(m_ctl.get(), &m_cbB));
}

// The controller goes first, while the controls it may still hold as captive exist. The last two
// lines restore process-wide state, also after a test that stopped halfway.
void TestHint::cleanup()
{
    m_ctl.reset();
    m_host.reset();
    EditNewFinalize();
    BaseShowHintDelay = 300;
}

// Follows one hint from idle to shown. The first tick only counts; the second one calls the
// callback.
void TestHint::restingOnControlAsksAtSecondTick()
{
    QCOMPARE(m_ctl->CurStatus, 0);
    QVERIFY(!m_ctl->timer()->isActive());
    QCOMPARE(m_ctl->timer()->interval(), 300);

    moveOver(m_a, QPoint(5, 5));
    QCOMPARE(m_ctl->CurStatus, 1);
    QCOMPARE(m_ctl->Captive, m_a);
    QVERIFY(m_ctl->timer()->isActive());

    m_ctl->DoTimer();
    QCOMPARE(m_cbA.calls, 0);
    QCOMPARE(m_ctl->counter(), 1);

    // Moving about on the same control keeps the delay running.
    moveOver(m_a, QPoint(20, 15));
    // A counter set back to 0 by this move would mean that a slowly moving pointer never gets its
    // hint.
    QCOMPARE(m_ctl->counter(), 1);
    QCOMPARE(m_ctl->CurStatus, 1);

    m_ctl->DoTimer();
    QCOMPARE(m_cbA.calls, 1);
    QCOMPARE(m_cbB.calls, 0);
    // The callback gets the position at the time of the tick, (20, 15), not the (5, 5) where the
    // control was captured.
    QCOMPARE(m_cbA.lastPos, QCursor::pos());
    QCOMPARE(m_cbA.lastPos, m_a->mapToGlobal(QPoint(20, 15)));
    QCOMPARE(m_ctl->CurStatus, 2);
    QVERIFY(m_ctl->isVisible());
    QVERIFY(m_ctl->timer()->isActive());
    QCOMPARE(m_ctl->hintText(), QStringLiteral("Hint"));

    // While shown, ticks and moves over the same control change nothing.
    for (int I = 0; I < 3; ++I) {
        m_ctl->DoTimer();
        // The x position goes 30, 31, 32, so each pass is a real change of position.
        moveOver(m_a, QPoint(30 + I, 10));
    }
    QCOMPARE(m_cbA.calls, 1);
    QCOMPARE(m_ctl->CurStatus, 2);
    QCOMPARE(m_ctl->Captive, m_a);
    QVERIFY(m_ctl->isVisible());

    // Neither registered nor the hint window: the hint stays.
    moveOver(m_c);
    // This point lies in the margin of the layout, so the host itself receives the move and not
    // one of the controls.
    moveOver(m_host.get(), QPoint(1, 1));
    QCOMPARE(m_ctl->CurStatus, 2);
    QVERIFY(m_ctl->isVisible());
}

void TestHint::falseCallbackReturnsToIdle()
{
    m_cbA.show = false;
    moveOver(m_a);
    m_ctl->DoTimer();
    m_ctl->DoTimer();
    // The callback was asked once and declined; the refusal drops the captive and stops the timer.
    QCOMPARE(m_cbA.calls, 1);
    QCOMPARE(m_ctl->CurStatus, 0);
    QCOMPARE(m_ctl->Captive, nullptr);
    QVERIFY(!m_ctl->timer()->isActive());
    QVERIFY(!m_ctl->isVisible());

    // Idle ticks do nothing; the next move captures the same control again.
    m_ctl->DoTimer();
    QCOMPARE(m_cbA.calls, 1);
    moveOver(m_a, QPoint(12, 12));
    QCOMPARE(m_ctl->CurStatus, 1);
    QCOMPARE(m_ctl->Captive, m_a);
    m_ctl->DoTimer();
    // Still 1, because the refusal also cleared the count: this is the first tick of a new delay.
    QCOMPARE(m_cbA.calls, 1);
    // Takes effect without registering again, as the callback reads m_cbA through its pointer.
    m_cbA.show = true;
    m_ctl->DoTimer();
    QCOMPARE(m_cbA.calls, 2);
    QCOMPARE(m_ctl->CurStatus, 2);
    QVERIFY(m_ctl->isVisible());
}

// One tick leaves A waiting with no call made; two ticks show its hint after one call. The switch
// to B must look the same from both states.
void TestHint::moveToOtherControlSwitchesCapture_data()
{
    QTest::addColumn<int>("ticksOnA");
    QTest::addColumn<int>("callsOnA");
    QTest::newRow("while watching") << 1 << 0;
    QTest::newRow("while shown") << 2 << 1;
}

void TestHint::moveToOtherControlSwitchesCapture()
{
    QFETCH(int, ticksOnA);
    QFETCH(int, callsOnA);

    moveOver(m_a);
    for (int I = 0; I < ticksOnA; ++I)
        m_ctl->DoTimer();
    QCOMPARE(m_cbA.calls, callsOnA);
    // Visible only in the row where the callback has been called.
    QCOMPARE(m_ctl->isVisible(), callsOnA == 1);

    moveOver(m_b);
    QVERIFY(!m_ctl->isVisible());
    QCOMPARE(m_ctl->CurStatus, 1);
    QCOMPARE(m_ctl->Captive, m_b);
    // The tick spent on A is not carried over, so B needs two ticks of its own.
    QCOMPARE(m_ctl->counter(), 0);
    QVERIFY(m_ctl->timer()->isActive());

    m_ctl->DoTimer();
    QCOMPARE(m_cbB.calls, 0);
    m_ctl->DoTimer();
    QCOMPARE(m_cbB.calls, 1);
    QCOMPARE(m_cbA.calls, callsOnA);
    QCOMPARE(m_ctl->CurStatus, 2);
    QVERIFY(m_ctl->isVisible());
}

void TestHint::moveOverHintWindowHidesIt()
{
    moveOver(m_a);
    m_ctl->DoTimer();
    m_ctl->DoTimer();
    QCOMPARE(m_ctl->CurStatus, 2);
    // The hint must be on screen before the pointer can be moved onto it.
    QVERIFY(QTest::qWaitForWindowExposed(m_ctl.get()));

    QTest::mouseMove(m_ctl.get(), QPoint(5, 5));
    QVERIFY(!m_ctl->isVisible());
    QCOMPARE(m_ctl->CurStatus, 0);
    // The control is released too, so it takes a new move over it to begin again.
    QCOMPARE(m_ctl->Captive, nullptr);
    QVERIFY(!m_ctl->timer()->isActive());

    // Back on the control, the delay starts afresh.
    moveOver(m_a);
    QCOMPARE(m_ctl->CurStatus, 1);
    QCOMPARE(m_ctl->counter(), 0);
}

// Changing the variable does not touch a delay already running: the interval stays at 300 through
// a tick and becomes 50 only when the move to B resets the controller.
void TestHint::delayChangeTakesEffectAtNextReset()
{
    moveOver(m_a);
    BaseShowHintDelay = 50;
    QCOMPARE(m_ctl->timer()->interval(), 300);
    m_ctl->DoTimer();
    QCOMPARE(m_ctl->timer()->interval(), 300);

    moveOver(m_b); // resets, then captures B
    QCOMPARE(m_ctl->timer()->interval(), 50);
    QVERIFY(m_ctl->timer()->isActive());
    QCOMPARE(m_ctl->Captive, m_b);
}

void TestHint::processWideControllerStaysIdle()
{
    QCOMPARE(Controller, nullptr);
    // Set to something other than 300, so that the check below proves that EditNewInitialize sets
    // the value itself.
    BaseShowHintDelay = 10;
    EditNewInitialize();
    QVERIFY(Controller);
    QCOMPARE(BaseShowHintDelay, 300);
    THintController *First = Controller;
    EditNewInitialize();
    // A second call keeps the existing controller and does not build another.
    QCOMPARE(Controller, First);

    // This controller is not a TestController and has no timer() accessor, so its timer is looked
    // up among its children.
    auto *Timer = Controller->findChild<QTimer *>();
    QVERIFY(Timer);
    QCOMPARE(Timer->interval(), 300);
    QVERIFY(Controller->windowFlags().testFlag(Qt::ToolTip));

    // No control is registered: moves anywhere, and ticks, never start anything.
    for (QWidget *W : {m_a, m_b, m_c})
        moveOver(W);
    QTest::mouseMove(Controller, QPoint(2, 2));
    // The controls are registered with m_ctl alone, which is a separate object, so this controller
    // has nothing to capture.
    QCOMPARE(Controller->CurStatus, 0);
    QVERIFY(!Timer->isActive());
    QVERIFY(!Controller->isVisible());

    // A QPointer turns null when its object is destroyed, which shows that EditNewFinalize deletes
    // the controller and does not merely clear the variable.
    QPointer<THintController> Guard(Controller);
    EditNewFinalize();
    QVERIFY(Guard.isNull());
    QCOMPARE(Controller, nullptr);
    EditNewFinalize();
    QCOMPARE(Controller, nullptr);
}

// The breakage text picks the branch taken in the test and the behaviour of the throwing callback.
void TestHint::brokenLimitsLeaveItIdle_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("unregistered sender while idle") << "unregistered" << false;
    QTest::newRow("unregistered sender while shown") << "unregistered" << true;
    QTest::newRow("unregistered control made captive") << "captive" << false;
    QTest::newRow("callback throws") << "throws" << false;
    QTest::newRow("callback shows, then throws") << "showsThenThrows" << false;
}

// Puts the controller into states it should not get into, then expects it to be idle, hidden and
// silent, and still able to serve a registered control.
void TestHint::brokenLimitsLeaveItIdle()
{
    QFETCH(QString, breakage);
    QFETCH(bool, shownBefore);
    RecordingMessageSink Sink;

    int Throws = 0;
    // A child added after its parent was shown stays hidden, so the pointer cannot reach it; the
    // test passes the move to CheckMouseMove directly.
    QWidget *Thrower = new QWidget(m_host.get());
    TestController *C = m_ctl.get();
    m_ctl->Register(Thrower, [&Throws, C, breakage](const QPoint &CurPos) -> bool {
        ++Throws;
        if (breakage == QLatin1String("showsThenThrows"))
            C->ActivateHint(QRect(CurPos, QSize(80, 20)), QStringLiteral("x"));
        throw std::runtime_error("callback failed");
    });

    if (shownBefore) {
        moveOver(m_a);
        m_ctl->DoTimer();
        m_ctl->DoTimer();
        QCOMPARE(m_ctl->CurStatus, 2);
    }

    if (breakage == QLatin1String("unregistered")) {
        // A real move over m_c leaves a shown hint alone, but naming m_c directly as the sender
        // resets the controller, even from status 2.
        m_ctl->CheckMouseMove(m_c, Qt::NoModifier, 3, 4);
        m_ctl->CheckMouseMove(nullptr, Qt::NoModifier, 0, 0);
        // Idle at once: no delay is started for a control without a callback.
        QCOMPARE(m_ctl->CurStatus, 0);
        QVERIFY(!m_ctl->timer()->isActive());
    } else if (breakage == QLatin1String("captive")) {
        // Sets by hand what moves cannot bring about: a captured control that has no callback to
        // ask.
        m_ctl->Captive = m_c;
        m_ctl->CurStatus = 1;
    } else {
        m_ctl->CheckMouseMove(Thrower, Qt::NoModifier, 3, 4);
        QCOMPARE(m_ctl->CurStatus, 1);
    }

    // Two ticks are enough to reach the callback. The other four would raise Throws above 1 if a
    // failing callback were asked again.
    for (int I = 0; I < 6; ++I)
        m_ctl->DoTimer();

    QCOMPARE(m_ctl->CurStatus, 0);
    QCOMPARE(m_ctl->Captive, nullptr);
    QVERIFY(!m_ctl->timer()->isActive());
    QVERIFY(!m_ctl->isVisible());
    // "hrows" is found in both "throws" and "showsThenThrows", which differ in the case of the T.
    QCOMPARE(Throws, breakage.contains(QLatin1String("hrows")) ? 1 : 0);
    QCOMPARE(m_cbA.calls, shownBefore ? 1 : 0);
    // A failing callback is dropped without a message to the user.
    QCOMPARE(Sink.messages, QStringList());

    // The controller still works for registered controls afterwards.
    moveOver(m_b);
    m_ctl->DoTimer();
    m_ctl->DoTimer();
    QCOMPARE(m_cbB.calls, 1);
    QCOMPARE(m_ctl->CurStatus, 2);
}

// The list holds two entries, so 2 is the first index past the end and -1 the last one before the
// start.
void TestHint::hintProcListIndexing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("write");
    QTest::newRow("read past the end") << 2 << false;
    QTest::newRow("read negative") << -1 << false;
    QTest::newRow("write past the end") << 2 << true;
    QTest::newRow("write negative") << -1 << true;
}

void TestHint::hintProcListIndexing()
{
    QFETCH(int, index);
    QFETCH(bool, write);

    THintProcList List;
    List.Add([](const QPoint &P) { return P.x() > 0; });
    List.Add([](const QPoint &P) { return P.y() > 0; });
    QCOMPARE(List.Count(), 2);
    // The point (1, 0) tells the two entries apart: the first answers true, the second false.
    QVERIFY(List.Items(0)(QPoint(1, 0)));
    QVERIFY(!List.Items(1)(QPoint(1, 0)));

    // The list keeps its own copy: replacing it changes only that entry.
    THintProc Always = [](const QPoint &) { return true; };
    List.SetItem(1, Always);
    Always = nullptr;
    QVERIFY(List.GetItem(1)(QPoint(0, 0)));
    QVERIFY(!List.GetItem(0)(QPoint(0, 0)));

    const QString Expected = QStringLiteral("List index out of bounds (%1)").arg(index);
    try {
        if (write)
            List.SetItem(index, [](const QPoint &) { return false; });
        else
            List.GetItem(index);
        QFAIL("no error raised");
    } catch (const ListError &E) {
        QCOMPARE(E.message(), Expected);
    }
    // A refused write must leave the list as it was, with the same length and the same second
    // entry.
    QCOMPARE(List.Count(), 2);
    QVERIFY(List.GetItem(1)(QPoint(0, 0)));
}

// The ampersands must fit on one line within 400 pixels; the sentence is held to 120 so that it
// has to wrap.
void TestHint::paintsFrameBackgroundAndText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("minLines");
    QTest::newRow("ampersands") << QStringLiteral("&&&&&&&&") << 400 << 1;
    QTest::newRow("long text") << QStringLiteral("Order 4711 waits for the paint shop, "
                                                 "then assembly & test before it ships on Friday")
                               << 120 << 3;
}

void TestHint::paintsFrameBackgroundAndText()
{
    QFETCH(QString, text);
    QFETCH(int, maxWidth);
    QFETCH(int, minLines);

    TestController *C = m_ctl.get();
    m_ctl->Register(m_c, [C, text, maxWidth](const QPoint &CurPos) {
        // CalcHintRect supplies the size for the wrapped text; the rectangle is then moved to just
        // below the pointer.
        QRect R = C->CalcHintRect(maxWidth, text);
        R.moveTopLeft(CurPos + QPoint(0, 20));
        C->ActivateHint(R, text);
        return true;
    });
    moveOver(m_c);
    m_ctl->DoTimer();
    m_ctl->DoTimer();
    QCOMPARE(m_ctl->CurStatus, 2);
    QVERIFY(QTest::qWaitForWindowExposed(m_ctl.get()));

    const QImage Img = m_ctl->grab().toImage();
    const int W = Img.width();
    const int H = Img.height();
    // Makes sure there is an interior left to scan inside the frame and the inset.
    QVERIFY(W > 10 && H > 10);

    // One black pixel all round, then a one-pixel aqua inset the text never enters.
    for (int X = 0; X < W; ++X) {
        QVERIFY2(isDark(Img.pixel(X, 0)) && isDark(Img.pixel(X, H - 1)), qPrintable(QString::number(X)));
        // The first and last pixel of this row belong to the black frame, so they are left out.
        if (X > 0 && X < W - 1)
            QVERIFY(isAqua(Img.pixel(X, 1)) && isAqua(Img.pixel(X, H - 2)));
    }
    for (int Y = 0; Y < H; ++Y) {
        QVERIFY(isDark(Img.pixel(0, Y)) && isDark(Img.pixel(W - 1, Y)));
        if (Y > 0 && Y < H - 1)
            QVERIFY(isAqua(Img.pixel(1, Y)) && isAqua(Img.pixel(W - 2, Y)));
    }

    // Ink inside: its horizontal extent and the number of separate text lines.
    int MinX = W, MaxX = -1, Lines = 0;
    bool InLine = false;
    // Starts and ends two pixels in, past the frame and the inset, so only text can count as ink.
    for (int Y = 2; Y < H - 2; ++Y) {
        bool RowInk = false;
        for (int X = 2; X < W - 2; ++X) {
            if (isDark(Img.pixel(X, Y))) {
                RowInk = true;
                MinX = qMin(MinX, X);
                MaxX = qMax(MaxX, X);
            }
        }
        // A line is counted where ink begins after an empty row: rows of empty, ink, ink, empty,
        // ink make two lines.
        if (RowInk && !InLine)
            ++Lines;
        InLine = RowInk;
    }
    // MaxX is still -1 if no dark pixel was found, so a hint without any text fails here.
    QVERIFY(MaxX >= 0);
    QVERIFY2(Lines >= minLines, qPrintable(QString::number(Lines)));

    const QFontMetrics Fm(m_ctl->font());
    // Eight ampersands are drawn, and four would be left if they were read as mnemonics. The limit
    // of six lies between the two, leaving room for the blank edges of the glyphs.
    if (text.startsWith(QLatin1Char('&'))) {
        // Drawn as they stand, not halved to "&&&&" as mnemonics would be.
        QVERIFY2(MaxX - MinX + 1 > Fm.horizontalAdvance(QStringLiteral("&&&&&&")),
                 qPrintable(QStringLiteral("%1..%2").arg(MinX).arg(MaxX)));
    }
}

QTEST_MAIN(TestHint)
#include "tst_hint.moc"
