#include "app/Application.h"
#include "app/DarkStyle.h"
#include "board/Contrast.h"
#include "core/AppError.h"
#include "core/Termination.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "planner/FindBar.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/planner/PlanWindowFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    void darkLookContrast_data();
    void darkLookContrast();
};

namespace {

// How far each pixel of a part of the window stands out from a background
// colour, highest first.
QVector<double> contrastsAgainst(const QImage &img, const QRect &area, const QColor &background)
{
    QVector<double> ratios;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ratios << contrastRatio(img.pixelColor(x, y), background);
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<double>());
    return ratios;
}

// What the focus adds: each pixel of a part as focused against the same pixel
// without the focus (where the mark lies on the bar, that is the bar),
// highest first.
QVector<double> focusChange(const QImage &focused, const QImage &unfocused, const QRect &area)
{
    QVector<double> ratios;
    const QRect r = area.intersected(focused.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ratios << contrastRatio(focused.pixelColor(x, y), unfocused.pixelColor(x, y));
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<double>());
    return ratios;
}

// A focus mark is a line, not a dot (nor a text cursor): the contrast that
// at least this many of its pixels reach.
constexpr int kMarkPixels = 30;

// The outline of a control as painted: the strongest of its two outermost
// pixels at the middle of each side, against the colour just outside it; the
// weakest side counts.
double outlineContrast(const QImage &img, const QRect &control)
{
    const QPoint c = control.center();
    const QColor outside = img.pixelColor(control.left() - 2, c.y());
    auto best = [&](QPoint p, QPoint step) {
        double b = 1;
        for (int i = 0; i < 2; ++i, p += step)
            b = std::max(b, contrastRatio(img.pixelColor(p), outside));
        return b;
    };
    return std::min({best({control.left(), c.y()}, {1, 0}), best({control.right(), c.y()}, {-1, 0}),
                     best({c.x(), control.top()}, {0, 1}), best({c.x(), control.bottom()}, {0, -1})});
}

} // namespace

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

void TestApplication::darkLookContrast_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("part");
    QTest::addColumn<double>("least");
    // For a focus mark: the control Tab (Shift+Tab with a minus) starts from.
    QTest::addColumn<QString>("from");
    QTest::newRow("radio button: focus mark") << "plan" << "RadioButton1" << "focus" << 3.0 << "-cbVisaAvslutade";
    QTest::newRow("check box: focus mark") << "plan" << "cbVisaAvslutade" << "focus" << 3.0 << "RadioButton1";
    QTest::newRow("push button: focus mark") << "plan" << "Button4" << "focus" << 3.0 << "RadioButton1";
    QTest::newRow("find field: outline") << "plan" << "edtFind" << "outline" << 3.0 << "";
    QTest::newRow("find field: focus mark") << "plan" << "edtFind" << "focus" << 3.0 << "RadioButton1";
    QTest::newRow("find field: placeholder") << "plan" << "edtFind" << "text" << 4.5 << "";
    QTest::newRow("reading sign") << "plan" << "lblReading" << "text" << 4.5 << "";
    // The current cell is selected: its mark stands on the selection's blue.
    QTest::newRow("order rows: current cell's focus mark") << "order" << "wwDBGrid1" << "focus" << 3.0 << "CheckBox1";
}

// The plan window's top bar and the order window in the program's dark look,
// as painted: focus marks and outlines stand out from what surrounds them by
// 3:1, texts by 4.5:1.
void TestApplication::darkLookContrast()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, part);
    QFETCH(double, least);
    QFETCH(QString, from);
    applyDarkStyle(*qApp);
    PlanWindowFixture f;
    QVERIFY(f.start(PlanWindowFixture::at(2026, 12, 16, 10, 0), {}));
    QVERIFY(f.refreshed());
    QWidget *surface = f.w->Panel3;
    std::unique_ptr<TfrmPlaneringOrderradInfo> order;
    if (window == QLatin1String("order")) {
        // As the link of a job of order 100 opens it, shown without its own loop.
        order = std::make_unique<TfrmPlaneringOrderradInfo>();
        DataSet *sp = order->spOrderKvarAttTillverka;
        sp->close();
        sp->setParam(QStringLiteral("@Orderid"), 100);
        sp->setParam(QStringLiteral("@Visaavrapporterade"), false);
        sp->open();
        order->show();
        surface = order.get();
    }
    surface->window()->activateWindow();
    QVERIFY(QTest::qWaitFor([surface] { return surface->isActiveWindow(); }));
    auto *target = surface->findChild<QWidget *>(control);
    if (!target && window == QLatin1String("plan")) {
        // The reading sign stands over the boards, on its own ground.
        target = f.w->findChild<QWidget *>(control);
        surface = target ? target->parentWidget() : surface;
    }
    QVERIFY(target);
    if (auto *sign = qobject_cast<QLabel *>(target)) {
        sign->show(); // as while a refresh's rows take long
        sign->raise();
    }
    QApplication::processEvents();
    const QRect rect(target->mapTo(surface, QPoint(0, 0)), target->size());
    const QColor around = surface->grab().toImage().pixelColor(rect.left() - 2, rect.center().y());

    double ratio = 0;
    if (part == QLatin1String("focus")) {
        // Reached by Tab, as from the keyboard.
        QWidget *focusable = target->focusProxy() ? target->focusProxy() : target;
        const bool back = from.startsWith(QLatin1Char('-'));
        auto *start = surface->findChild<QWidget *>(back ? from.mid(1) : from);
        QVERIFY(start);
        start->setFocus();
        QApplication::processEvents();
        const QImage before = surface->grab().toImage();
        for (int i = 0; i < 20 && QApplication::focusWidget() != focusable; ++i)
            QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), focusable);
        const QImage after = surface->grab().toImage();
        ratio = focusChange(after, before, rect).at(kMarkPixels - 1);
    } else if (part == QLatin1String("outline")) {
        ratio = outlineContrast(surface->grab().toImage(), rect);
    } else {
        // The text's own colour is that of its fully covered pixels.
        QWidget *field = target;
        if (auto *find = qobject_cast<FindBar *>(target))
            field = find->field();
        const QRect inside(field->mapTo(surface, QPoint(0, 0)), field->size());
        const QImage img = surface->grab().toImage();
        const QColor ground = qobject_cast<QLineEdit *>(field)
                                  ? img.pixelColor(inside.right() - 4, inside.center().y())
                                  : field->autoFillBackground() ? img.pixelColor(inside.right() - 1, inside.center().y())
                                                                : around;
        ratio = contrastsAgainst(img, inside.adjusted(3, 3, -3, -3), ground).value(0);
    }
    qInfo("%s: %.2f:1", QTest::currentDataTag(), ratio);
    QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_application.moc"
