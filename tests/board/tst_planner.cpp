#include "board/BoardPainter.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/MessageSink.h"
#include "tests/board/BoardFixture.h"
#include "tests/board/RecordingDevice.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <numeric>

namespace {

const QDate kMonday(2026, 12, 14);

// The general error report: a handler's error ends in the message sink, and
// the program goes on. Nothing may unwind through Qt to the application
// object: what does is kept apart, and no test expects any.
class TestApp : public QApplication, public MessageSink
{
public:
    TestApp(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        setMessageSink(this);
    }
    ~TestApp() override { setMessageSink(nullptr); }
    void showMessage(const QString &text) override { errors << text; }
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const AppError &e) {
            escaped << e.message();
            return false;
        }
    }
    QStringList errors;
    QStringList escaped;
};

TestApp *app() { return static_cast<TestApp *>(qApp); }

struct Move
{
    QString key;
    int fromBegin, fromEnd, fromPos, toBegin, toEnd, toPos;
};

// A board on the fixture's data, shown, with the move handler of the plan
// window (it makes the board write and re-read the item).
struct Scene
{
    BoardFixture fx;
    Planner planner;
    DaySource *source = nullptr;
    QVector<Move> moves;

    Scene()
    {
        fx.addResource(10, QStringLiteral("Svets"), 1);
        fx.addResource(20, QStringLiteral("Kant"), 2);
        fx.addResource(30, QStringLiteral("Lack"), 3);
    }
    void start(const QSize &size = QSize(1000, 1100))
    {
        fx.open();
        source = new DaySource(&planner);
        fx.wire(source);
        planner.OnItemMove = [this](Planner *, PlannerItem *item, int fb, int fe, int fp, int tb, int te, int tp) {
            moves.append(Move{item->DBKey, fb, fe, fp, tb, te, tp});
            item->Update();
        };
        source->setDay(kMonday);
        source->setActive(true);
        planner.resize(size);
        planner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&planner));
    }
    PlannerItem *item(const QString &key) const { return planner.findItem(key); }
    BoardPainter::ItemBoxes boxes(const PlannerItem *it) const
    {
        const BoardGeometry geo = planner.boardGeometry();
        return BoardPainter::itemBoxes(planner.TrackWidth, *it, planner.itemRect(it, geo));
    }
    QPoint caption(const QString &key) const { return boxes(item(key)).caption.center(); }
    QString where(const QString &key) const
    {
        const PlannerItem *it = item(key);
        return it ? QStringLiteral("%1:%2-%3").arg(it->ItemPos).arg(it->ItemBegin).arg(it->ItemEnd) : QString();
    }
    void mouseMove(const QPoint &pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent ev(QEvent::MouseMove, QPointF(pos), planner.mapToGlobal(QPointF(pos)), Qt::NoButton,
                       Qt::LeftButton, mods);
        QApplication::sendEvent(&planner, &ev);
    }
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(&planner, Qt::LeftButton, mods, from);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i)
            mouseMove(from + (to - from) * i / steps, mods);
        QTest::mouseRelease(&planner, Qt::LeftButton, mods, to);
    }
};

QRgb pixel(const QImage &img, const QPoint &p) { return img.pixel(p); }

// Records the regions the board is asked to paint.
class PaintRecorder : public QObject
{
public:
    QVector<QRegion> regions;
    QRegion all() const
    {
        QRegion r;
        for (const QRegion &g : regions)
            r += g;
        return r;
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

qint64 area(const QRegion &region)
{
    qint64 a = 0;
    for (const QRect &r : region)
        a += qint64(r.width()) * r.height();
    return a;
}

// What the window shows: the backing store's pixels, painted as the board's
// paint events left them (grab() would paint everything afresh).
QImage shown(QWidget &w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}


bool near(QRgb c, int r, int g, int b, int tolerance = 3)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance
        && std::abs(qBlue(c) - b) <= tolerance;
}

QString rgb(QRgb c) { return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

} // namespace

class TestPlanner : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 5)));
        app()->errors.clear();
        app()->escaped.clear();
    }
    void cleanup()
    {
        Clock::clearFixed();
        // Whatever a test did, no error went through Qt's frames.
        QCOMPARE(app()->escaped, QStringList());
    }

    // Hours without a leading zero, the locale's time separator, and the
    // locale's short date after each time when the dates differ.
    void timeSpanText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("text");
        const QDateTime mon8 = wallClock(kMonday, QTime(8, 0));
        QTest::newRow("sv same day") << "sv_SE" << mon8 << mon8.addSecs(95 * 60) << "8:00 - 9:35";
        QTest::newRow("sv two days") << "sv_SE" << mon8.addSecs(-10 * 3600) << mon8
                                     << "22:00 2026-12-13 - 8:00 2026-12-14";
        QTest::newRow("fi separator") << "fi_FI" << mon8 << mon8.addSecs(3 * 3600 + 300) << "8.00 - 11.05";
        QTest::newRow("en_US 24 hours") << "en_US" << mon8.addSecs(6 * 3600) << mon8.addSecs(7 * 3600)
                                        << "14:00 - 15:00";
    }
    void timeSpanText()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        ItemProperties props;
        props.ItemRealStartTime = start;
        props.ItemRealEndTime = end;
        props.CaptionText = QStringLiteral("Ram 4711");
        PlannerItem item(props);
        const QString span = item.timeSpanText();
        item.CaptionType = ctTimeText;
        const QString caption = item.captionDisplayText();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(span, text);
        QCOMPARE(caption, text + QStringLiteral(" Ram 4711"));
    }

    // Dragging by the caption snaps to rows and keeps the row count; the row
    // gets the start of the first row and the end of the last one.
    void mouseDragOneRowDown()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 07:05:00", "2026-12-15 08:10:00", 10);
        s.start();
        QCOMPARE(s.where("1"), QStringLiteral("3:0-5"));
        const QPoint from = s.caption("1");
        s.drag(from, from + QPoint(0, 20));
        QCOMPARE(app()->errors, QStringList());
        QCOMPARE(s.moves.size(), 1);
        const Move m = s.moves.first();
        QCOMPARE((QList<int>{m.fromBegin, m.fromEnd, m.fromPos, m.toBegin, m.toEnd, m.toPos}),
                 (QList<int>{0, 5, 3, 1, 6, 3}));
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 07:15:00", "2026-12-15 08:30:00", "10"}));
        QCOMPARE(s.where("1"), QStringLiteral("3:1-6"));
        QCOMPARE(s.planner.selectedItem(), s.item("1"));
    }

    // Onto another resource on another day: the column's day gives the date.
    void mouseDragToOtherDayAndResource()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 07:05:00", "2026-12-15 08:10:00", 10);
        s.start();
        const BoardGeometry geo = s.planner.boardGeometry();
        const QPoint from = s.caption("1");
        const QPoint to = from + QPoint(geo.columnLeft(7) - geo.columnLeft(3), 2 * 20);
        s.drag(from, to);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-16 07:30:00", "2026-12-16 08:45:00", "20"}));
        QCOMPARE(s.where("1"), QStringLiteral("7:2-7"));
        // By the left track as well.
        const QPoint track = s.boxes(s.item("1")).track.center();
        s.drag(track, track + QPoint(0, -40));
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-16 07:00:00", "2026-12-16 08:15:00", "20"}));
        QCOMPARE(s.moves.size(), 2);
    }

    void keyDownOneRow()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 07:05:00", "2026-12-15 08:10:00", 10);
        s.start();
        QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::NoModifier, s.caption("1"));
        QCOMPARE(s.planner.selectedItem(), s.item("1"));
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 07:05:00")); // a click moves nothing
        QTest::keyClick(&s.planner, Qt::Key_Down);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 07:15:00", "2026-12-15 08:30:00", "10"}));
        QCOMPARE(s.where("1"), QStringLiteral("3:1-6"));
        QTest::keyClick(&s.planner, Qt::Key_Up);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 07:00:00", "2026-12-15 08:15:00", "10"}));
        QCOMPARE(s.moves.size(), 2);
    }

    // Left and right change only the resource; the times stay as they were.
    void keyRightChangesResourceOnly()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 07:05:00", "2026-12-15 08:10:00", 10);
        s.start();
        s.planner.selectItem(s.item("1"));
        QTest::keyClick(&s.planner, Qt::Key_Right);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 07:05:00", "2026-12-15 08:10:00", "20"}));
        QCOMPARE(s.where("1"), QStringLiteral("4:0-5"));
        QCOMPARE(s.item("1")->ItemRealStartTime, wallClock(QDate(2026, 12, 15), QTime(7, 5)));
        QTest::keyClick(&s.planner, Qt::Key_Left);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 07:05:00", "2026-12-15 08:10:00", "10"}));
    }

    // A job the board shows only in part keeps its hidden part and its
    // length: start and end move by the rows and days its shown part moved.
    // A job wholly inside the rows still takes the rows it lands on.
    void movesKeepHiddenPart_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("how"); // "down", "up", or "drag:<columns>:<rows>"
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("where");
        QTest::newRow("night job, down") << "2026-12-13 22:00:00" << "2026-12-14 08:00:00" << "down"
                                         << QStringList{"2026-12-13 22:15:00", "2026-12-14 08:15:00", "10"} << "0:0-5";
        QTest::newRow("night job, dragged a day on and half an hour down")
            << "2026-12-13 22:00:00" << "2026-12-14 08:00:00" << "drag:3:2"
            << QStringList{"2026-12-14 22:30:00", "2026-12-15 08:30:00", "10"}
            << "0:48-49"; // a job shows on the day it starts
        QTest::newRow("night job, dragged to the next resource")
            << "2026-12-13 22:00:00" << "2026-12-14 08:00:00" << "drag:1:0"
            << QStringList{"2026-12-13 22:00:00", "2026-12-14 08:00:00", "20"} << "1:0-4";
        QTest::newRow("early job, down") << "2026-12-15 06:00:00" << "2026-12-15 08:00:00" << "down"
                                         << QStringList{"2026-12-15 06:15:00", "2026-12-15 08:15:00", "10"} << "3:0-5";
        QTest::newRow("early job, dragged down an hour")
            << "2026-12-15 06:00:00" << "2026-12-15 08:00:00" << "drag:0:4"
            << QStringList{"2026-12-15 07:00:00", "2026-12-15 09:00:00", "10"} << "3:0-8";
        QTest::newRow("late job, up") << "2026-12-15 18:00:00" << "2026-12-15 20:00:00" << "up"
                                      << QStringList{"2026-12-15 17:45:00", "2026-12-15 19:45:00", "10"} << "3:43-49";
        QTest::newRow("late job, dragged a day back and an hour up")
            << "2026-12-15 18:00:00" << "2026-12-15 20:00:00" << "drag:-3:-4"
            << QStringList{"2026-12-14 17:00:00", "2026-12-14 19:00:00", "10"} << "0:40-48";
        QTest::newRow("seconds and odd minutes stay") << "2026-12-15 06:50:30" << "2026-12-15 07:20:30" << "down"
                                                      << QStringList{"2026-12-15 07:05:30", "2026-12-15 07:35:30", "10"}
                                                      << "3:0-3";
        QTest::newRow("inside the rows: snapped, one row down")
            << "2026-12-15 07:05:00" << "2026-12-15 08:10:00" << "down"
            << QStringList{"2026-12-15 07:15:00", "2026-12-15 08:30:00", "10"} << "3:1-6";
        QTest::newRow("inside the rows to 19:15: snapped")
            << "2026-12-15 18:00:00" << "2026-12-15 19:15:00" << "up"
            << QStringList{"2026-12-15 17:45:00", "2026-12-15 19:00:00", "10"} << "3:43-48";
    }
    void movesKeepHiddenPart()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, how);
        QFETCH(QStringList, stored);
        QFETCH(QString, where);
        Scene s;
        s.fx.addRow(1, start, end, 10);
        s.start();
        QVERIFY(s.item("1"));
        s.planner.selectItem(s.item("1"));
        s.planner.setFocus();
        if (how == QLatin1String("down") || how == QLatin1String("up")) {
            QTest::keyClick(&s.planner, how == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Up);
        } else {
            const QStringList f = how.split(QLatin1Char(':'));
            const int columns = f.at(1).toInt();
            const int rows = f.at(2).toInt();
            const BoardGeometry geo = s.planner.boardGeometry();
            const int c = s.item("1")->ItemPos;
            const QPoint from = s.caption("1");
            s.drag(from, from + QPoint(geo.columnLeft(c + columns) - geo.columnLeft(c), rows * 20));
        }
        QCOMPARE(app()->errors, QStringList());
        QCOMPARE(s.moves.size(), 1);
        QCOMPARE(s.fx.stored(1), stored);
        QCOMPARE(s.where("1"), where);
    }

    // Letting go off the board cancels like Escape: nothing is written and
    // the item stays at home.
    void dropOutsideBoardCancels_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("time column") << "sidebar";
        QTest::newRow("title bar") << "title";
        QTest::newRow("header") << "header";
        QTest::newRow("left of the window") << "left";
        QTest::newRow("below the window") << "below";
    }
    void dropOutsideBoardCancels()
    {
        QFETCH(QString, where);
        Scene s;
        s.fx.addRow(1, "2026-12-15 09:00:00", "2026-12-15 10:00:00", 10);
        s.start();
        const BoardGeometry geo = s.planner.boardGeometry();
        const QPoint from = s.caption("1");
        QPoint to;
        if (where == QLatin1String("sidebar"))
            to = QPoint(geo.sidebarRect().center().x(), from.y() + 40);
        else if (where == QLatin1String("title"))
            to = QPoint(from.x() + 100, geo.titleRect().center().y());
        else if (where == QLatin1String("header"))
            to = QPoint(from.x() + 100, geo.headerColumnRect(5).center().y());
        else if (where == QLatin1String("left"))
            to = QPoint(-30, from.y());
        else
            to = QPoint(from.x(), s.planner.height() + 30);
        QTest::mousePress(&s.planner, Qt::LeftButton, {}, from);
        s.mouseMove(from + QPoint(0, 10));
        s.mouseMove(from + QPoint(geo.columnLeft(5) - geo.columnLeft(3), 40));
        auto *label = s.planner.findChild<QLabel *>(QStringLiteral("dragLabel"));
        QVERIFY(label && label->isVisible());
        s.mouseMove(to);
        // Over the place where letting go cancels, the board says so.
        QVERIFY(!label->isVisible());
        QCOMPARE(s.planner.cursor().shape(), Qt::ForbiddenCursor);
        QTest::mouseRelease(&s.planner, Qt::LeftButton, {}, to);
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 09:00:00", "2026-12-15 10:00:00", "10"}));
        QCOMPARE(s.where("1"), QStringLiteral("3:8-12"));
        QVERIFY(!s.planner.isMoving());
        QCOMPARE(s.planner.cursor().shape(), Qt::ArrowCursor);
        // Back over the grid, a drag lands as before.
        s.drag(from, from + QPoint(0, 40));
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 09:30:00", "2026-12-15 10:30:00", "10"}));
    }

    // A job lasting several days shows in the header band; dragged by it, it
    // moves by whole days and to another resource, keeping both times of day
    // and its length. Its link opens the order like any job's.
    void headerItemDragAndLink_data()
    {
        QTest::addColumn<int>("grab"); // which of its boxes: 0 its own, 1 the next day's copy
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("two days on") << 0 << 6 << QStringList{"2026-12-16 08:00:00", "2026-12-18 10:00:00", "10"};
        QTest::newRow("two days on, next resource")
            << 0 << 7 << QStringList{"2026-12-16 08:00:00", "2026-12-18 10:00:00", "20"};
        QTest::newRow("by a copy, a day on and a resource")
            << 1 << 4 << QStringList{"2026-12-15 08:00:00", "2026-12-17 10:00:00", "20"};
        QTest::newRow("same day, last resource") << 0 << 2 << QStringList{"2026-12-14 08:00:00", "2026-12-16 10:00:00", "30"};
    }
    void headerItemDragAndLink()
    {
        QFETCH(int, grab);
        QFETCH(int, columns);
        QFETCH(QStringList, stored);
        Scene s;
        s.fx.addRow(1, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 10, QStringLiteral("Ram"), 4711, QString(), 1, 3);
        s.start();
        QStringList anchors;
        s.planner.OnItemAnchorClick = [&](Planner *, PlannerItem *, const QString &a) { anchors << a; };
        const QVector<PlannerItem *> boxes = s.planner.itemsWithKey("1");
        QCOMPARE(boxes.size(), 3);
        PlannerItem *grabbed = nullptr;
        for (PlannerItem *it : boxes) {
            QVERIFY(it->InHeader);
            if (it->ItemPos == grab * 3)
                grabbed = it;
        }
        QVERIFY(grabbed);
        const BoardGeometry geo = s.planner.boardGeometry();
        const QRect frame = s.planner.itemRect(grabbed, geo);
        const BoardPainter::HeaderBoxes hb = BoardPainter::headerItemBoxes(*grabbed, frame);
        QCOMPARE(hb.linkText, QStringLiteral("(1/3)"));
        // The link: a click opens the order.
        QCOMPARE(s.planner.hitTest(hb.link.center()).area, Planner::HitInfo::ItemLink);
        QTest::mouseClick(&s.planner, Qt::LeftButton, {}, hb.link.center());
        QCOMPARE(anchors, QStringList{"4711"});
        // The caption: a drag.
        const QPoint from(hb.caption.left() + 6, hb.caption.center().y());
        QCOMPARE(s.planner.hitTest(from).area, Planner::HitInfo::HeaderItem);
        const QPoint to = from + QPoint(geo.columnLeft(grabbed->ItemPos + columns) - geo.columnLeft(grabbed->ItemPos), 3);
        QTest::mousePress(&s.planner, Qt::LeftButton, {}, from);
        s.mouseMove(from + QPoint(6, 0));
        s.mouseMove(to);
        auto *label = s.planner.findChild<QLabel *>(QStringLiteral("dragLabel"));
        QVERIFY(label && label->isVisible());
        QVERIFY2(label->text().startsWith(stored.at(0).mid(11, 5)), qPrintable(label->text()));
        QTest::mouseRelease(&s.planner, Qt::LeftButton, {}, to);
        QCOMPARE(app()->errors, QStringList());
        QCOMPARE(s.moves.size(), 1);
        QCOMPARE(s.fx.stored(1), stored);
        // Read back: every day it reaches shows it, on the new resource.
        const int r = stored.at(2).toInt() / 10 - 1;
        const int firstDay = int(kMonday.daysTo(QDate::fromString(stored.at(0).left(10), Qt::ISODate)));
        const int lastDay = std::min(4, int(kMonday.daysTo(QDate::fromString(stored.at(1).left(10), Qt::ISODate))));
        QList<int> columnsShown;
        for (PlannerItem *it : s.planner.itemsWithKey("1")) {
            QVERIFY(it->InHeader);
            columnsShown << it->ItemPos;
        }
        std::sort(columnsShown.begin(), columnsShown.end());
        QList<int> expected;
        for (int d = firstDay; d <= lastDay; ++d)
            expected << d * 3 + r;
        QCOMPARE(columnsShown, expected);
    }

    // Let go off the band and the grid (here over the title), a header
    // item's drag is cancelled too.
    void headerItemDropOffTheBandCancels()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 10, QStringLiteral("Ram"), 4711);
        s.start();
        const BoardGeometry geo = s.planner.boardGeometry();
        PlannerItem *it = s.planner.findItem("1");
        const QRect frame = s.planner.itemRect(it, geo);
        const QPoint from(frame.left() + 6, frame.center().y());
        const QPoint to(from.x() + geo.columnLeft(3) - geo.columnLeft(0), geo.titleRect().center().y());
        QTest::mousePress(&s.planner, Qt::LeftButton, {}, from);
        s.mouseMove(from + QPoint(6, 0));
        s.mouseMove(to);
        QTest::mouseRelease(&s.planner, Qt::LeftButton, {}, to);
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-14 08:00:00", "2026-12-16 10:00:00", "10"}));
    }

    // The keyboard alone selects and opens jobs: Home/End, Tab/Shift+Tab in
    // order of day, resource and start; Escape clears; Enter and Space open
    // the order; arrows with Ctrl or Alt never move a job.
    void keyboardSelectsAndOpens_data()
    {
        QTest::addColumn<QString>("keys");     // comma separated
        QTest::addColumn<QString>("selected"); // key of the selected job afterwards
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("Home") << "Home" << "1" << QStringList();
        QTest::newRow("End") << "End" << "3" << QStringList();
        QTest::newRow("Tab from nothing") << "Tab" << "1" << QStringList();
        QTest::newRow("Home, Tab") << "Home,Tab" << "2" << QStringList();
        QTest::newRow("Tab reaches the multi-day job in its column") << "Home,Tab,Tab" << "4" << QStringList();
        QTest::newRow("Tab, Tab, Tab") << "Home,Tab,Tab,Tab" << "3" << QStringList();
        QTest::newRow("End, Shift+Tab") << "End,Backtab" << "4" << QStringList();
        QTest::newRow("Escape clears") << "Home,Escape" << "" << QStringList();
        QTest::newRow("Enter opens") << "Home,Return" << "1" << QStringList{"701"};
        QTest::newRow("keypad Enter opens") << "End,Enter" << "3" << QStringList{"703"};
        QTest::newRow("Space opens") << "Home,Tab,Space" << "2" << QStringList{"702"};
        QTest::newRow("Enter on a multi-day job") << "End,Backtab,Return" << "4" << QStringList{"704"};
        QTest::newRow("Ctrl+Down moves nothing") << "Home,Ctrl+Down" << "1" << QStringList();
        QTest::newRow("Alt+Right moves nothing") << "Home,Alt+Right" << "1" << QStringList();
        QTest::newRow("Ctrl+Left moves nothing") << "End,Ctrl+Left" << "3" << QStringList();
    }
    void keyboardSelectsAndOpens()
    {
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(QStringList, opened);
        Scene s;
        s.fx.addRow(1, "2026-12-14 08:00:00", "2026-12-14 09:00:00", 10, QStringLiteral("A"), 701);
        s.fx.addRow(2, "2026-12-14 07:00:00", "2026-12-14 10:00:00", 20, QStringLiteral("B"), 702);
        s.fx.addRow(3, "2026-12-15 09:00:00", "2026-12-15 10:00:00", 10, QStringLiteral("C"), 703);
        s.fx.addRow(4, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 30, QStringLiteral("D"), 704);
        s.start();
        QStringList anchors;
        s.planner.OnItemAnchorClick = [&](Planner *, PlannerItem *, const QString &a) { anchors << a; };
        s.planner.setFocus();
        const QStringList stored1 = s.fx.stored(1), stored3 = s.fx.stored(3);
        for (const QString &k : keys.split(QLatin1Char(','))) {
            const QKeySequence seq(k == QLatin1String("Return") ? QStringLiteral("Return") : k);
            QKeyCombination c = seq[0];
            if (k == QLatin1String("Backtab"))
                c = QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab);
            if (k == QLatin1String("Enter"))
                c = QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter);
            QTest::keyClick(&s.planner, c.key(), c.keyboardModifiers());
        }
        const PlannerItem *sel = s.planner.selectedItem();
        QCOMPARE(sel ? sel->DBKey : QString(), selected);
        QCOMPARE(anchors, opened);
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1), stored1);
        QCOMPARE(s.fx.stored(3), stored3);
    }

    // The selected job is scrolled into view.
    void keyboardSelectionScrollsIntoView()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-14 07:00:00", "2026-12-14 08:00:00", 10);
        s.fx.addRow(2, "2026-12-18 18:00:00", "2026-12-18 19:00:00", 30);
        s.start(QSize(400, 300));
        s.planner.setFocus();
        QTest::keyClick(&s.planner, Qt::Key_End);
        const BoardGeometry geo = s.planner.boardGeometry();
        const QRect r = s.planner.itemRect(s.item("2"), geo);
        QVERIFY2(geo.gridViewRect().contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QTest::keyClick(&s.planner, Qt::Key_Home);
        QVERIFY(s.planner.boardGeometry().gridViewRect().contains(s.planner.itemRect(s.item("1"), s.planner.boardGeometry())));
    }

    // A focused board shows a frame; without the focus it has none.
    void focusFrame()
    {
        Scene s;
        s.start(QSize(600, 400));
        s.planner.activateWindow();
        s.planner.setFocus();
        QTRY_VERIFY(s.planner.hasFocus());
        const QImage focused = s.planner.grab().toImage();
        s.planner.clearFocus();
        QTRY_VERIFY(!s.planner.hasFocus());
        const QImage plain = s.planner.grab().toImage();
        const QPoint edge(s.planner.width() / 2, 1);
        QVERIFY(near(pixel(focused, edge), 0, 84, 166, 10));
        QVERIFY(!near(pixel(plain, edge), 0, 84, 166, 30));
    }

    // A copy dragged onto the column of another copy leaves one box there,
    // with the stored times: dragging it again moves from what is stored.
    void headerCopyOntoAnotherCopy()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 10, QStringLiteral("Ram"), 4711);
        s.start();
        auto boxAt = [&](int column) -> PlannerItem * {
            for (PlannerItem *it : s.planner.itemsWithKey("1"))
                if (it->ItemPos == column)
                    return it;
            return nullptr;
        };
        auto dragBox = [&](int column, int days) {
            const BoardGeometry geo = s.planner.boardGeometry();
            const QRect frame = s.planner.itemRect(boxAt(column), geo);
            const QPoint from(frame.left() + 6, frame.center().y());
            const QPoint to = from + QPoint(geo.columnLeft(column + 3 * days) - geo.columnLeft(column), 0);
            QTest::mousePress(&s.planner, Qt::LeftButton, {}, from);
            s.mouseMove(from + QPoint(6, 0));
            s.mouseMove(to);
            QTest::mouseRelease(&s.planner, Qt::LeftButton, {}, to);
        };
        dragBox(3, 1); // Tuesday's copy onto Wednesday, where the last copy stands
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 08:00:00", "2026-12-17 10:00:00", "10"}));
        QList<int> columns;
        for (PlannerItem *it : s.planner.itemsWithKey("1")) {
            columns << it->ItemPos;
            QCOMPARE(it->ItemRealStartTime, wallClock(QDate(2026, 12, 15), QTime(8, 0)));
        }
        std::sort(columns.begin(), columns.end());
        QCOMPARE(columns, (QList<int>{3, 6, 9}));
        dragBox(6, 1);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-16 08:00:00", "2026-12-18 10:00:00", "10"}));
        QCOMPARE(app()->errors, QStringList());
    }

    // A job from late evening to the next morning is drawn in its start
    // day's last row, none of whose time it covers: it is not moved, by key
    // or by mouse, so nothing changes unseen.
    void jobCoveringNoneOfItsRowsIsNotMoved()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 22:00:00", "2026-12-16 06:00:00", 10);
        s.start();
        QCOMPARE(s.where("1"), QStringLiteral("3:48-49"));
        s.planner.setScrollPosition(100000);
        s.planner.selectItem(s.item("1"));
        s.planner.setFocus();
        QTest::keyClick(&s.planner, Qt::Key_Up);
        QTest::keyClick(&s.planner, Qt::Key_Right);
        const QPoint from = s.caption("1");
        s.drag(from, from + QPoint(0, -100));
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 22:00:00", "2026-12-16 06:00:00", "10"}));
    }

    void blockedMoves_data()
    {
        QTest::addColumn<QStringList>("rows"); // "start|end|resource" per row, row 1 is moved
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("up at the first row") << QStringList{"2026-12-15 07:00:00|2026-12-15 08:00:00|10"}
                                             << int(Qt::Key_Up) << 0;
        QTest::newRow("down at the last row") << QStringList{"2026-12-15 18:15:00|2026-12-15 19:15:00|10"}
                                              << int(Qt::Key_Down) << 0;
        QTest::newRow("left at the first column") << QStringList{"2026-12-14 08:00:00|2026-12-14 09:00:00|10"}
                                                  << int(Qt::Key_Left) << 0;
        QTest::newRow("right at the last column") << QStringList{"2026-12-18 08:00:00|2026-12-18 09:00:00|30"}
                                                  << int(Qt::Key_Right) << 0;
        QTest::newRow("right into an item") << QStringList{"2026-12-15 08:00:00|2026-12-15 09:00:00|10",
                                                           "2026-12-15 08:45:00|2026-12-15 10:00:00|20"}
                                            << int(Qt::Key_Right) << 0;
        QTest::newRow("down into an item") << QStringList{"2026-12-15 08:00:00|2026-12-15 09:00:00|10",
                                                          "2026-12-15 09:00:00|2026-12-15 10:00:00|10"}
                                           << int(Qt::Key_Down) << 0;
        QTest::newRow("shift up is a resize") << QStringList{"2026-12-15 08:00:00|2026-12-15 09:00:00|10"}
                                              << int(Qt::Key_Up) << int(Qt::ShiftModifier);
        QTest::newRow("shift down is a resize") << QStringList{"2026-12-15 08:00:00|2026-12-15 09:00:00|10"}
                                                << int(Qt::Key_Down) << int(Qt::ShiftModifier);
        QTest::newRow("header item") << QStringList{"2026-12-14 08:00:00|2026-12-16 09:00:00|10"}
                                     << int(Qt::Key_Right) << 0;
        QTest::newRow("header item down") << QStringList{"2026-12-14 08:00:00|2026-12-16 09:00:00|10"}
                                          << int(Qt::Key_Down) << 0;
        // Sideways steps never leave the day: the next day's columns were never checked for room.
        QTest::newRow("right from a day's last resource") << QStringList{"2026-12-14 08:00:00|2026-12-14 09:00:00|30"}
                                                          << int(Qt::Key_Right) << 0;
        QTest::newRow("left from a day's first resource") << QStringList{"2026-12-16 08:00:00|2026-12-16 09:00:00|10"}
                                                          << int(Qt::Key_Left) << 0;
    }
    void blockedMoves()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Scene s;
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList f = rows.at(i).split(QLatin1Char('|'));
            s.fx.addRow(i + 1, f.at(0), f.at(1), f.at(2).toInt());
        }
        s.start();
        const QString before = s.where("1");
        const QStringList stored = s.fx.stored(1);
        s.planner.selectItem(s.item("1"));
        QTest::keyClick(&s.planner, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.where("1"), before);
        QCOMPARE(s.fx.stored(1), stored);
    }

    void fixedPositionNotMoved()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        s.item("1")->FixedPos = true;
        s.planner.selectItem(s.item("1"));
        QTest::keyClick(&s.planner, Qt::Key_Down);
        const QPoint from = s.caption("1");
        s.drag(from, from + QPoint(0, 60));
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 08:00:00"));
    }

    // Ctrl or Alt while dragging more than 4 pixels starts a drag-and-drop,
    // and the drop changes nothing; 4 pixels or less is no drag at all.
    void dragAndDropChangesNothing_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("dragsStarted");
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << 30 << 1;
        QTest::newRow("alt") << int(Qt::AltModifier) << 30 << 1;
        QTest::newRow("ctrl, 4 px") << int(Qt::ControlModifier) << 4 << 0;
        QTest::newRow("no modifier, 4 px") << 0 << 4 << 0;
    }
    void dragAndDropChangesNothing()
    {
        QFETCH(int, modifiers);
        QFETCH(int, distance);
        QFETCH(int, dragsStarted);
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        QSignalSpy spy(&s.planner, &Planner::dragStarted);
        const QPoint from = s.caption("1");
        s.drag(from, from + QPoint(distance, distance), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), dragsStarted);
        if (dragsStarted)
            QCOMPARE(spy.first().first().toString(), QStringLiteral("1"));
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.where("1"), QStringLiteral("3:4-8"));
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 08:00:00", "2026-12-15 09:00:00", "10"}));
    }

    void dragOverHandlers()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        QStringList calls;
        s.planner.OnDragOver = [&](Planner *sender, QObject *, int, int, int state, bool &accept) {
            QCOMPARE(sender, &s.planner);
            calls << QStringLiteral("over%1").arg(state);
            accept = true;
        };
        s.planner.OnDragOverItem = [&](Planner *, QObject *, int, int, int state, bool &accept, PlannerItem *item) {
            calls << QStringLiteral("item%1:%2").arg(state).arg(item->DBKey);
            accept = true;
        };
        QMimeData mime;
        mime.setText(QStringLiteral("x"));
        const QPoint onItem = s.caption("1");
        const QPoint free = s.planner.boardGeometry().cellRect(9, 30).center();
        QDragEnterEvent enter(onItem, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.planner, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent overFree(free, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.planner, &overFree);
        QVERIFY(overFree.isAccepted());
        QCOMPARE(calls, (QStringList{"over0", "item0:1", "over2"}));

        // Nobody accepts: the pointer shows that no drop is possible.
        s.planner.OnDragOver = nullptr;
        s.planner.OnDragOverItem = nullptr;
        QDragMoveEvent refused(free, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.planner, &refused);
        QVERIFY(!refused.isAccepted());
        QDropEvent drop(QPointF(onItem), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.planner, &drop);
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 08:00:00"));
    }

    void insertOverFreeCells()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        QVector<QList<int>> inserts;
        s.planner.OnItemInsert = [&](Planner *, int pos, int from, int fromPrecise, int to, int toPrecise) {
            inserts.append({pos, from, fromPrecise, to, toPrecise});
        };
        const BoardGeometry geo = s.planner.boardGeometry();
        QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::NoModifier, geo.cellRect(4, 8).center());
        QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::ShiftModifier, geo.cellRect(4, 11).center());
        QCOMPARE(s.planner.selColumn(), 4);
        QTest::keyClick(&s.planner, Qt::Key_Insert);
        QCOMPARE(inserts, (QVector<QList<int>>{{4, 8, 9 * 60, 12, 10 * 60}}));

        // Cells that hold an item: no request.
        s.planner.selectCells(3, 5, 6);
        QTest::keyClick(&s.planner, Qt::Key_Insert);
        QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::NoModifier, s.caption("1"));
        QTest::keyClick(&s.planner, Qt::Key_Insert);
        QCOMPARE(inserts.size(), 1);
    }

    void rightClickShowsItemMenu()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        QMenu menu;
        menu.addAction(QStringLiteral("Visa ordern"));
        s.planner.ItemPopup = &menu;
        QTest::mouseClick(&s.planner, Qt::RightButton, Qt::NoModifier, s.boxes(s.item("1")).text.center());
        QVERIFY(menu.isVisible());
        QCOMPARE(s.planner.popupItem(), s.item("1"));
        QCOMPARE(s.planner.selectedItem(), s.item("1"));
        menu.hide();
        // On a free cell: no menu.
        QTest::mouseClick(&s.planner, Qt::RightButton, Qt::NoModifier, s.planner.boardGeometry().cellRect(9, 30).center());
        QVERIFY(!menu.isVisible());
        // A refresh replaces the item: the menu's item is gone with it.
        s.fx.refresh();
        QCOMPARE(s.planner.popupItem(), nullptr);
    }

    void anchorClick()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 10:00:00", 10, "Ram", 4711, QString(), 3, 8);
        s.start();
        QStringList anchors;
        s.planner.OnItemAnchorClick = [&](Planner *, PlannerItem *item, const QString &anchor) {
            anchors << item->DBKey + QLatin1Char(':') + anchor;
        };
        const QRect text = s.boxes(s.item("1")).text;
        QPoint link(-1, -1);
        for (int y = text.top(); y <= text.bottom() && link.x() < 0; ++y) {
            for (int x = text.left(); x <= text.right(); ++x) {
                if (s.planner.hitTest(QPoint(x, y)).area == Planner::HitInfo::ItemLink) {
                    link = QPoint(x + 2, y + 2);
                    break;
                }
            }
        }
        QVERIFY(link.x() >= 0);
        QCOMPARE(s.planner.hitTest(link).anchor, QStringLiteral("4711"));
        QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::NoModifier, link);
        QCOMPARE(anchors, QStringList{"1:4711"});
        // Pressed on the link, let go elsewhere: no click.
        QTest::mousePress(&s.planner, Qt::LeftButton, Qt::NoModifier, link);
        QTest::mouseRelease(&s.planner, Qt::LeftButton, Qt::NoModifier, s.planner.boardGeometry().cellRect(9, 30).center());
        QCOMPARE(anchors.size(), 1);
    }

    void everyPressIsReported()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        QStringList presses;
        s.planner.OnPlannerMouseDown = [&](Planner *sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            QCOMPARE(sender, &s.planner);
            presses << QStringLiteral("%1@%2,%3").arg(int(button)).arg(x).arg(y);
        };
        const BoardGeometry geo = s.planner.boardGeometry();
        const QList<QPoint> points{geo.titleRect().center(), geo.headerColumnRect(2).center(),
                                   geo.sidebarRect().center(), geo.cellRect(9, 30).center(), s.caption("1")};
        for (const QPoint &p : points)
            QTest::mouseClick(&s.planner, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseClick(&s.planner, Qt::RightButton, Qt::NoModifier, points.first());
        QCOMPARE(presses.size(), 6);
        QCOMPARE(presses.first(), QStringLiteral("1@%1,%2").arg(points.first().x()).arg(points.first().y()));
        QVERIFY(presses.last().startsWith(QStringLiteral("2@")));
    }

    // Boards with hints show every item's texts; a board without them still
    // shows the whole texts of an item too small to show them itself.
    void balloonHints()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 10:00:00", 10, "Ram", 4711, QString(), 3, 8);
        s.fx.addRow(2, "2026-12-16 08:00:00", "2026-12-16 09:00:00", 10, "", QVariant(), QString(), 0, 0);
        s.fx.addRow(3, "2026-12-17 08:00:00", "2026-12-17 08:15:00", 20, "Konsolbalk", 4713, QString(), 1, 4);
        s.start(QSize(1600, 1100));
        Planner::BalloonText order = s.planner.balloonText(s.item("1"));
        QCOMPARE(order.title, QStringLiteral("4711  Ram"));
        QCOMPARE(order.body, QStringLiteral("(3/8)"));
        // No caption text: the time span is the title.
        s.item("2")->CaptionText.clear();
        Planner::BalloonText plain = s.planner.balloonText(s.item("2"));
        QCOMPARE(plain.title, QStringLiteral("8:00 - 9:00"));
        QCOMPARE(plain.body, QStringLiteral("(0/0)"));

        auto tipAt = [&](const QPoint &at) {
            QToolTip::hideText();
            QHelpEvent ev(QEvent::ToolTip, at, s.planner.mapToGlobal(at));
            QApplication::sendEvent(&s.planner, &ev);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QPoint at = s.caption("1");
        QCOMPARE(tipAt(at), QString());
        // A single 15-minute row holds only the caption: its texts come whole as a tooltip.
        const QString small = tipAt(s.caption("3"));
        QVERIFY2(small.contains(QStringLiteral("4713  Konsolbalk")) && small.contains(QStringLiteral("(1/4)")),
                 qPrintable(small));
        s.planner.Balloon.Enable = true;
        const QString hint = tipAt(at);
        QVERIFY(hint.contains(QStringLiteral("4711  Ram")));
        QVERIFY(hint.contains(QStringLiteral("(3/8)")));
        QToolTip::hideText();
    }

    // Narrow columns: the grid scrolls sideways under a fixed time column,
    // title and header corner; the header rows move with the grid.
    void sidewaysScrollKeepsTimeColumnAndHeadersFixed()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 10:00:00", 10, "Ram", 4711, "$0080C0E0", 3, 8);
        s.planner.MinColumnWidth = 100;
        s.start(QSize(700, 600));
        BoardGeometry geo = s.planner.boardGeometry();
        QVERIFY(geo.scrollsHorizontally());
        QCOMPARE(s.planner.horizontalScrollPosition(), 0);
        const QImage before = s.planner.grab().toImage();
        s.planner.setHorizontalScrollPosition(250);
        QCOMPARE(s.planner.horizontalScrollPosition(), 250);
        const QImage after = s.planner.grab().toImage();
        geo = s.planner.boardGeometry();
        // Time column, corner and title: the same pixels.
        const QRect fixedParts[] = {geo.sidebarRect(), geo.headerCornerRect(), geo.titleRect().adjusted(0, 0, 0, -1)};
        for (const QRect &r : fixedParts)
            QCOMPARE(after.copy(r), before.copy(r));
        // Resource names and grid: what stood 250 px further right now
        // stands here. (A day's date is centred over the part of it in view.)
        const int top = geo.headerColumnRect(0).top();
        const QRect moved(geo.columnsLeft(), top, 300, geo.gridTop() + 200 - top);
        QCOMPARE(after.copy(moved), before.copy(moved.translated(250, 0)));
        QVERIFY(after.copy(moved) != before.copy(moved));
        // Shift + wheel scrolls sideways, the plain wheel up and down.
        QWheelEvent shiftWheel(QPointF(300, 300), s.planner.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s.planner, &shiftWheel);
        QVERIFY(s.planner.horizontalScrollPosition() > 250);
        QCOMPARE(s.planner.scrollPosition(), 0);
        QWheelEvent wheel(QPointF(300, 300), s.planner.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const int x = s.planner.horizontalScrollPosition();
        QApplication::sendEvent(&s.planner, &wheel);
        QVERIFY(s.planner.scrollPosition() > 0);
        QCOMPARE(s.planner.horizontalScrollPosition(), x);
    }

    // Ctrl + wheel and Ctrl + plus / minus / 0 change the column width
    // between "fit" and wide.
    void zoom()
    {
        Scene s;
        s.planner.MinColumnWidth = 80;
        s.start(QSize(900, 600));
        QSignalSpy spy(&s.planner, &Planner::zoomChanged);
        QCOMPARE(s.planner.boardGeometry().columnWidth(0), 80);
        QTest::keyClick(&s.planner, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(s.planner.zoom(), 125);
        QCOMPARE(s.planner.boardGeometry().columnWidth(0), 100);
        QWheelEvent ctrlWheel(QPointF(300, 300), s.planner.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s.planner, &ctrlWheel);
        QCOMPARE(s.planner.zoom(), 150);
        QCOMPARE(s.planner.horizontalScrollPosition(), 0);
        QTest::keyClick(&s.planner, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(s.planner.zoom(), 100);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&s.planner, Qt::Key_Minus, Qt::ControlModifier);
        // "Fit": the columns share the width as the board always did.
        QCOMPARE(s.planner.zoom(), 0);
        const BoardGeometry fit = s.planner.boardGeometry();
        QVERIFY(!fit.scrollsHorizontally());
        QCOMPARE(fit.columnRight(fit.columnCount() - 1), fit.columnsRight());
        QCOMPARE(spy.size(), 6); // the fifth step down found nothing narrower
        QCOMPARE(spy.last().first().toInt(), 0);
    }

    // Moves on a scrolled board store the column under the pointer, and a
    // drag held at the edge scrolls on to columns out of view.
    void movesOnScrolledBoard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("column");
        QTest::newRow("drag one column right") << "drag" << "30" << 5;
        QTest::newRow("arrow right") << "key" << "30" << 5;
        QTest::newRow("drag held at the right edge") << "edge" << "" << -1;
    }
    void movesOnScrolledBoard()
    {
        QFETCH(QString, how);
        QFETCH(QString, resource);
        QFETCH(int, column);
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 20, "Ram", 4711, QString(), 1, 4);
        s.planner.MinColumnWidth = 120;
        s.start(QSize(600, 700));
        // Tuesday's columns (3, 4, 5) into view.
        s.planner.ensureColumnVisible(5);
        s.planner.ensureColumnVisible(4);
        const int scrolled = s.planner.horizontalScrollPosition();
        QVERIFY(scrolled > 0);
        const BoardGeometry geo = s.planner.boardGeometry();
        QVERIFY(geo.columnFullyVisible(4));
        const QPoint from = s.caption("1");
        if (how == QLatin1String("drag")) {
            s.drag(from, from + QPoint(geo.columnLeft(5) - geo.columnLeft(4), 0));
        } else if (how == QLatin1String("key")) {
            s.planner.selectItem(s.item("1"));
            QTest::keyClick(&s.planner, Qt::Key_Right);
            QVERIFY(s.planner.boardGeometry().columnFullyVisible(5));
        } else {
            // Held near the right edge, the board scrolls on while the item rides along.
            const QPoint edge(geo.columnsRight() - 5, from.y());
            QTest::mousePress(&s.planner, Qt::LeftButton, Qt::NoModifier, from);
            s.mouseMove(from + QPoint(10, 0));
            s.mouseMove(edge);
            QTRY_VERIFY(s.planner.horizontalScrollPosition() >= s.planner.boardGeometry().maxScrollX());
            QTest::mouseRelease(&s.planner, Qt::LeftButton, Qt::NoModifier, edge);
            // Landed in the last column in view: Friday's last resource.
            QCOMPARE(s.item("1")->ItemPos, 14);
            QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-18 08:00:00", "2026-12-18 09:00:00", "30"}));
            return;
        }
        QCOMPARE(s.item("1")->ItemPos, column);
        QCOMPARE(s.fx.stored(1).at(2), resource);
        QCOMPARE(s.fx.stored(1).at(0), QStringLiteral("2026-12-15 08:00:00"));
    }

    // Header cells tell what they stand for: the full resource name, the
    // weekday with the date.
    void headerTooltips()
    {
        Scene s;
        s.fx.addResource(40, QStringLiteral("Lackering stor"), 4);
        s.start(QSize(500, 600));
        const BoardGeometry geo = s.planner.boardGeometry();
        QCOMPARE(s.planner.headerTip(geo.headerGroupRect(0).center()), QString::fromUtf8("måndag 2026-12-14"));
        QCOMPARE(s.planner.headerTip(geo.headerColumnRect(3).center()), QStringLiteral("Lackering stor"));
        QCOMPARE(s.planner.headerTip(geo.headerCornerRect().center()), QString());
        const QPoint at = geo.headerColumnRect(3).center();
        QHelpEvent ev(QEvent::ToolTip, at, s.planner.mapToGlobal(at));
        QApplication::sendEvent(&s.planner, &ev);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Lackering stor"));
        QToolTip::hideText();
    }

    // A change of columns (another week's resources) keeps the first visible day.
    void columnChangeKeepsFirstVisibleDay()
    {
        Scene s;
        s.planner.MinColumnWidth = 90;
        s.start(QSize(700, 600));
        BoardGeometry geo = s.planner.boardGeometry();
        s.planner.setHorizontalScrollPosition(geo.groupLeft(2) - geo.columnsLeft() + 10);
        QCOMPARE(s.planner.boardGeometry().firstVisibleGroup(), 2);
        s.planner.setPositionGroup(5);
        s.planner.setPositions(25);
        geo = s.planner.boardGeometry();
        QCOMPARE(geo.firstVisibleGroup(), 2);
        QCOMPARE(geo.columnsLeft() - geo.groupLeft(2), 10);
    }

    // A write that cannot find its row: the error reaches the general error
    // report, nothing is stored, and the board reads itself again so the item
    // returns to where the data has it.
    void failedWriteIsReportedAndUndone()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        PlannerItem *item = s.item("1");
        item->DBKey = QStringLiteral("99");
        s.planner.reindexItem(item);
        s.planner.selectItem(item);
        QTest::keyClick(&s.planner, Qt::Key_Down);
        QCOMPARE(app()->errors, QStringList{"Could not put dataset in edit mode"});
        QCOMPARE(app()->escaped, QStringList());
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 08:00:00"));
        QCOMPARE(s.planner.findItem("99")->ItemBegin, 5); // moved, until the read
        QTRY_VERIFY(!s.planner.findItem("99"));
        QCOMPARE(s.where("1"), QStringLiteral("3:4-8"));
    }

    // The database refuses the update: the error passes the connection's
    // error handler, travels on, and the row stays as it was.
    void refusedUpdateIsReportedAndUndone()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        s.fx.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Planering BEGIN SELECT RAISE(ABORT, 'locked by test'); END");
        const QPoint from = s.caption("1");
        s.drag(from, from + QPoint(0, 60));
        QCOMPARE(app()->errors.size(), 1);
        QVERIFY(app()->errors.first().contains(QStringLiteral("locked by test")));
        QCOMPARE(app()->escaped, QStringList());
        QVERIFY(s.fx.connectionErrors.size() == 1);
        QCOMPARE(s.fx.stored(1), (QStringList{"2026-12-15 08:00:00", "2026-12-15 09:00:00", "10"}));
        QVERIFY(!s.fx.planning->editing());
        QTRY_COMPARE(s.where("1"), QStringLiteral("3:4-8"));
    }

    // A refresh while the user drags (the timer fires between mouse events):
    // the dragged item is gone, so the drag ends without a move.
    void refreshDuringDrag()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        const QPoint from = s.caption("1");
        QTest::mousePress(&s.planner, Qt::LeftButton, Qt::NoModifier, from);
        s.mouseMove(from + QPoint(0, 30));
        s.fx.refresh();
        s.mouseMove(from + QPoint(0, 60));
        QTest::mouseRelease(&s.planner, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 60));
        QCOMPARE(s.moves.size(), 0);
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 08:00:00"));
        QCOMPARE(s.where("1"), QStringLiteral("3:4-8"));
        QCOMPARE(app()->errors, QStringList());
    }

    // A refresh inside the move handler (a message box's loop) removes the
    // item: its Update then does nothing and the board skips the second write.
    void refreshInsideMoveHandler()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.start();
        bool itemWasDetached = false;
        s.planner.OnItemMove = [&](Planner *, PlannerItem *item, int, int, int, int, int, int) {
            s.fx.refresh();
            itemWasDetached = item->planner() == nullptr;
            item->Update();
        };
        s.planner.selectItem(s.item("1"));
        QTest::keyClick(&s.planner, Qt::Key_Down);
        QVERIFY(itemWasDetached);
        QCOMPARE(app()->errors, QStringList());
        QCOMPARE(s.fx.stored(1).first(), QStringLiteral("2026-12-15 08:00:00"));
        QCOMPARE(s.where("1"), QStringLiteral("3:4-8"));
        QCOMPARE(s.planner.selectedItem(), s.item("1"));
    }

    void selectionAndScrollSurviveRefresh()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:00:00", 10);
        s.fx.addRow(2, "2026-12-15 13:00:00", "2026-12-15 14:00:00", 20);
        s.fx.addRow(3, "2026-12-14 08:00:00", "2026-12-16 14:00:00", 30);
        s.start(QSize(1000, 500));
        s.planner.setScrollPosition(200);
        QCOMPARE(s.planner.scrollPosition(), 200);
        s.planner.selectItem(s.item("2"));
        s.fx.refresh();
        QCOMPARE(s.planner.scrollPosition(), 200);
        QVERIFY(s.planner.selectedItem());
        QCOMPARE(s.planner.selectedItem()->DBKey, QStringLiteral("2"));
        // A header copy stays selected as that copy.
        s.planner.selectItem(s.planner.itemsWithKey("3").at(1));
        s.fx.refresh();
        QCOMPARE(s.planner.selectedItem()->DBKey, QStringLiteral("3"));
        QCOMPARE(s.planner.selectedItem()->ItemPos, 5);
    }

    // While a read rebuilds the items, the board still paints the ones it had.
    void noEmptyBoardDuringRead()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 10:00:00", 10, "Ram", 4711, "$0080C0E0", 3, 8);
        s.fx.addRow(2, "2026-12-16 08:00:00", "2026-12-16 10:00:00", 10);
        s.start();
        const QPoint probe = s.boxes(s.item("1")).caption.topLeft() + QPoint(1, 2);
        QVERIFY(near(s.planner.grab().toImage().pixel(probe), 128, 192, 224, 6));
        QRgb during = 0;
        const auto look = s.source->OnFieldsToItem;
        s.source->OnFieldsToItem = [&](DaySource *src, const DataRow &f, PlannerItem *item) {
            look(src, f, item);
            if (item->DBKey == QLatin1String("2"))
                during = s.planner.grab().toImage().pixel(probe);
        };
        s.fx.refresh();
        QVERIFY2(near(during, 128, 192, 224, 6), qPrintable(rgb(during)));
    }

    // Arrows at the top or bottom of the time column when items lie beyond
    // the rows in view.
    void nonVisibleItemsIndicated()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 07:00:00", "2026-12-15 08:00:00", 10);
        s.fx.addRow(2, "2026-12-15 18:00:00", "2026-12-15 19:00:00", 10);
        s.start(QSize(1000, 400));
        const BoardGeometry geo = s.planner.boardGeometry();
        const int cx = geo.sidebarRect().left() + geo.sidebarRect().width() / 2;
        const int viewTop = geo.gridTop();
        const int viewBottom = geo.gridTop() + geo.visibleGridHeight();
        // The arrow's solid middle is all of its grey; an hour label under it
        // (whatever the font) never fills that box.
        auto arrow = [&](const QImage &img, int y0) {
            for (int y = y0; y <= y0 + 2; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x)
                    if (!near(pixel(img, QPoint(x, y)), 90, 90, 90, 10))
                        return false;
            return true;
        };
        auto up = [&](const QImage &img) { return arrow(img, viewTop + 6); };
        auto down = [&](const QImage &img) { return arrow(img, viewBottom - 8); };
        QImage img = s.planner.grab().toImage();
        QVERIFY(!up(img));
        QVERIFY(down(img));
        s.planner.setScrollPosition(200);
        img = s.planner.grab().toImage();
        QVERIFY(up(img));
        QVERIFY(down(img));
        s.planner.IndicateNonVisibleItems = false;
        img = s.planner.grab().toImage();
        QVERIFY(!up(img));
        QVERIFY(!down(img));
    }

    // Overlapping items of a column stand in lanes: each takes the lowest lane
    // free at its start (items by start, then by age), and every item of a
    // cluster knows how many lanes the cluster needs.
    void overlapLanes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("seed");
        QTest::newRow("hand-made") << 0 << 0;
        QTest::newRow("small random") << 40 << 7;
        QTest::newRow("large cluster") << 6000 << 11;
    }
    void overlapLanes()
    {
        QFETCH(int, count);
        QFETCH(int, seed);
        Planner planner;
        planner.setPositionGroup(1);
        planner.setPositions(2);
        struct Span { int begin, end; };
        QVector<Span> spans;
        if (count == 0) {
            spans = {{0, 4}, {1, 3}, {3, 6}, {6, 8}, {6, 7}, {1, 2}};
        } else {
            QRandomGenerator rng{quint32(seed)};
            for (int i = 0; i < count; ++i) {
                const int b = int(rng.bounded(count / 4 + 1));
                spans.append({b, b + 1 + int(rng.bounded(12))});
            }
        }
        // Placed as a read places them: inside an update, laid out after it.
        planner.beginUpdate();
        QVector<PlannerItem *> items;
        for (int i = 0; i < spans.size(); ++i) {
            PlannerItem *it = planner.addItem(QString::number(i));
            it->ItemPos = 0;
            it->ItemBegin = spans[i].begin;
            it->ItemEnd = spans[i].end;
            items.append(it);
        }
        // An item in the other column does not take part.
        PlannerItem *other = planner.addItem(QStringLiteral("other"));
        other->ItemPos = 1;
        other->ItemBegin = 0;
        other->ItemEnd = 100000;
        planner.endUpdate();
        planner.itemRect(items.first(), planner.boardGeometry());

        if (count == 0) {
            QVector<int> lanes, laneCounts;
            for (PlannerItem *it : items) {
                lanes << it->lane();
                laneCounts << it->laneCount();
            }
            QCOMPARE(lanes, (QVector<int>{0, 1, 1, 0, 1, 2}));
            QCOMPARE(laneCounts, (QVector<int>{3, 3, 3, 2, 2, 3}));
        }
        QCOMPARE(other->lane(), 0);
        QCOMPARE(other->laneCount(), 1);

        // The reference: items by start (then age); an item's lane is the
        // lowest one no earlier overlapping item of its cluster still holds.
        QVector<int> order(items.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spans[a].begin < spans[b].begin; });
        int clusterStart = 0;
        int clusterEnd = std::numeric_limits<int>::min();
        int maxDepth = 0;
        auto checkCluster = [&](int from, int to) {
            for (int k = from; k < to; ++k)
                QCOMPARE(items[order[k]]->laneCount(), maxDepth);
        };
        for (int k = 0; k < order.size(); ++k) {
            const Span s = spans[order[k]];
            if (k > clusterStart && s.begin >= clusterEnd) {
                checkCluster(clusterStart, k);
                clusterStart = k;
                maxDepth = 0;
            }
            clusterEnd = k == clusterStart ? s.end : std::max(clusterEnd, s.end);
            QSet<int> held;
            int depth = 1;
            for (int j = clusterStart; j < k; ++j) {
                if (spans[order[j]].end > s.begin) {
                    held.insert(items[order[j]]->lane());
                    ++depth;
                }
            }
            int lowest = 0;
            while (held.contains(lowest))
                ++lowest;
            QCOMPARE(items[order[k]]->lane(), lowest);
            maxDepth = std::max(maxDepth, depth);
        }
        checkCluster(clusterStart, int(order.size()));
    }

    // While an item is dragged, each mouse move repaints only the places
    // that changed (the item's old and new place, the label beside it), and
    // what the window then shows is what a full repaint shows: with items in
    // lanes under the path, one long item the dragged one passes over, a
    // header item, a jump to a far place and back, on a board that fits its
    // columns and on one that scrolls sideways.
    void dragRepaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("minColumnWidth");
        QTest::addColumn<int>("scrollX");
        QTest::newRow("fitting") << 0 << 0;
        QTest::newRow("scrolled sideways") << 120 << 50;
    }
    void dragRepaintsOnlyWhatChanged()
    {
        QFETCH(int, minColumnWidth);
        QFETCH(int, scrollX);
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 09:30:00", 10, "Ram", 4711, "$0080C0E0", 3, 8);
        s.fx.addRow(2, "2026-12-15 08:00:00", "2026-12-15 09:30:00", 20, "Balk", 4712, "$00FF0000", 1, 2);
        s.fx.addRow(3, "2026-12-15 08:30:00", "2026-12-15 10:30:00", 20, "Skena", 4713, "", 0, 4);
        s.fx.addRow(4, "2026-12-15 09:00:00", "2026-12-15 09:45:00", 20, "Lock");
        s.fx.addRow(5, "2026-12-15 07:30:00", "2026-12-15 12:00:00", 30, "Lang", 4715, "$0000C000", 2, 3);
        s.fx.addRow(6, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 20, "Flera", 4716, "", 0, 1);
        s.fx.addRow(7, "2026-12-16 09:00:00", "2026-12-16 10:00:00", 10, "Fot", 4717, "", 1, 1);
        s.planner.MinColumnWidth = minColumnWidth;
        s.start(QSize(1000, 1100));
        s.planner.setHorizontalScrollPosition(scrollX);
        QCOMPARE(s.planner.horizontalScrollPosition(), scrollX);
        QCOMPARE(s.item("3")->laneCount(), 3);
        QCoreApplication::processEvents();
        const QImage before = shown(s.planner);
        QCOMPARE(before, s.planner.grab().toImage().convertToFormat(QImage::Format_RGB32));

        const BoardGeometry geo = s.planner.boardGeometry();
        // n columns to the right of column 3; the lanes of column 4 widen it.
        const auto col = [&](int n) { return geo.columnLeft(3 + n) - geo.columnLeft(3); };
        const QPoint from = s.caption("1");
        const QRect home = s.planner.itemRect(s.item("1"), geo);
        QTest::mousePress(&s.planner, Qt::LeftButton, Qt::NoModifier, from);
        QCoreApplication::processEvents();

        PaintRecorder rec;
        s.planner.installEventFilter(&rec);
        const qint64 widgetArea = qint64(s.planner.width()) * s.planner.height();
        // Over the lanes of column 4, over the long item in column 5, into
        // Wednesday, a jump far down and right and back, up and left again.
        const QVector<QPoint> path = {
            from + QPoint(0, 10),          from + QPoint(col(1) / 2, 14), from + QPoint(col(1), 20),
            from + QPoint(col(1) + 1, 21), from + QPoint(col(1) + (col(2) - col(1)) / 3, 40),
            from + QPoint(col(2), 47),     from + QPoint(col(2), 90),     from + QPoint(col(3), 120),
            from + QPoint(col(3) + 2, 121), from + QPoint(col(5), 400),   from + QPoint(col(2) + 5, 60),
            from + QPoint(col(1), 0),      from + QPoint(col(1) / 3, -20),
        };
        int unchangedMoves = 0;
        for (int i = 0; i < path.size(); ++i) {
            const QImage last = shown(s.planner);
            rec.regions.clear();
            s.mouseMove(path.at(i));
            QCoreApplication::processEvents();
            QVERIFY(s.planner.isMoving());
            const QImage now = shown(s.planner);
            const QRegion painted = rec.all();
            const QString step = QStringLiteral("move %1 to (%2, %3)").arg(i).arg(path.at(i).x()).arg(path.at(i).y());
            QVERIFY2(now == s.planner.grab().toImage().convertToFormat(QImage::Format_RGB32), qPrintable(step));
            QVERIFY2(area(painted) * 20 < widgetArea,
                     qPrintable(step + QStringLiteral(": %1 of %2 pixels painted").arg(area(painted)).arg(widgetArea)));
            if (now == last) {
                // Still over the same cells: nothing of the board repainted.
                QVERIFY2(painted.isEmpty(), qPrintable(step));
                ++unchangedMoves;
            } else {
                // What changed lies in what was painted.
                for (int y = 0; y < now.height(); ++y) {
                    for (int x = 0; x < now.width(); ++x) {
                        if (now.pixel(x, y) != last.pixel(x, y))
                            QVERIFY2(painted.contains(QPoint(x, y)), qPrintable(step));
                    }
                }
            }
            if (i == 0) {
                // The item has left its place.
                QVERIFY(painted.contains(home));
            }
        }
        QCOMPARE(unchangedMoves, 2);
        QCOMPARE(s.planner.horizontalScrollPosition(), scrollX);
        s.planner.removeEventFilter(&rec);

        // The window after all the small repaints equals a full repaint.
        const QImage afterMoves = shown(s.planner);
        QVERIFY(afterMoves != before);
        s.planner.update();
        QCoreApplication::processEvents();
        QCOMPARE(afterMoves, shown(s.planner));

        QTest::mouseRelease(&s.planner, Qt::LeftButton, Qt::NoModifier, path.last());
        QCOMPARE(s.moves.size(), 1);
        QCOMPARE(app()->errors, QStringList());
    }

    // The board paints what lies in the area it is asked for and nothing
    // outside it, the same pixels there as a paint of everything; and it
    // lays out no text of an item that lies away from the area.
    void paintKeepsToExposedArea_data()
    {
        QTest::addColumn<QRect>("exposed");
        QTest::newRow("one cell among items") << QRect(300, 300, 30, 20);
        QTest::newRow("across two columns and a day gap") << QRect(150, 200, 130, 90);
        QTest::newRow("header rows and band") << QRect(200, 10, 180, 90);
        QTest::newRow("time column") << QRect(0, 250, 40, 70);
        QTest::newRow("title and corner") << QRect(0, 0, 60, 30);
        QTest::newRow("bottom edge") << QRect(500, 680, 100, 20);
    }
    void paintKeepsToExposedArea()
    {
        QFETCH(QRect, exposed);
        Planner planner;
        planner.setPositionGroup(3);
        planner.setPositions(15);
        planner.Header.GroupCaptions = QStringList{"mån", "tis", "ons", "tor", "fre"};
        for (int d = 0; d < 5; ++d)
            planner.Header.Captions << QStringList{"Svets", "Kant", "Lack"};
        planner.setCaptionTitle(QStringLiteral("<b>Vecka 51</b>"));
        for (int c = 0; c < 15; ++c) {
            PositionProp &pp = planner.positionProps(c);
            pp.ActiveStart = 4;
            pp.ActiveEnd = 36;
            pp.ColorActive = 15987699;
        }
        QRandomGenerator rng(3);
        planner.beginUpdate();
        for (int i = 0; i < 120; ++i) {
            PlannerItem *item = planner.addItem(QString::number(i));
            const int len = 1 + int(rng.bounded(5));
            item->ItemPos = i % 15;
            item->ItemBegin = int(rng.bounded(planner.rowCount() - len));
            item->ItemEnd = item->ItemBegin + len;
            item->InHeader = i % 40 == 0;
            item->CaptionType = ctText;
            item->CaptionText = QStringLiteral("Jobb%1").arg(i);
            item->CaptionBkg = 0xE0C080;
            item->Completion = 50;
            item->CompletionDisplay = cdHorizontal;
            item->Text << QStringLiteral("<br><b><A href=\"%1\">(%1)</A></b>").arg(i);
        }
        planner.endUpdate();
        planner.selectItem(planner.item(7));
        // Columns wide enough for whole captions.
        const QRect all(0, 0, 1400, 700);
        const BoardGeometry geo = planner.boardGeometry(all.size(), 40, 0);
        QVERIFY(geo.maxScroll() > 0);

        QImage full(all.size(), QImage::Format_RGB32);
        full.fill(Qt::black);
        {
            QPainter p(&full);
            planner.paintBoard(p, all, all, 40);
        }
        const QRgb sentinel = qRgb(1, 254, 3);
        QImage part(all.size(), QImage::Format_RGB32);
        part.fill(sentinel);
        {
            QPainter p(&part);
            planner.paintBoard(p, all, exposed, 40);
        }
        // Qt steps a gradient in fixed point from where a clipped span
        // starts: a shade may come out one unit of a channel apart.
        auto same = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1 && qAbs(qBlue(a) - qBlue(b)) <= 1;
        };
        int outside = 0, wrong = 0;
        for (int y = 0; y < all.height(); ++y) {
            for (int x = 0; x < all.width(); ++x) {
                if (!exposed.contains(x, y))
                    outside += part.pixel(x, y) != sentinel ? 1 : 0;
                else
                    wrong += same(part.pixel(x, y), full.pixel(x, y)) ? 0 : 1;
            }
        }
        QCOMPARE(outside, 0);
        QCOMPARE(wrong, 0);

        // Item captions laid out: only those of items touching the area.
        RecordingDevice dev(all.size(), 1.0);
        {
            QPainter p(&dev);
            planner.paintBoard(p, all, exposed, 40);
        }
        const QRect reach = exposed.adjusted(-BoardPainter::InkMargin, -BoardPainter::InkMargin,
                                             BoardPainter::InkMargin, BoardPainter::InkMargin);
        QStringList touching;
        for (const PlannerItem *item : planner.items()) {
            const QRect r = planner.itemRect(item, geo);
            const QRect view = item->InHeader ? geo.headerBandRect() : geo.gridViewRect();
            if (r.intersects(reach) && view.intersects(exposed))
                touching << item->CaptionText;
        }
        int captions = 0;
        for (const RecordingDevice::Text &t : dev.texts) {
            if (!t.text.startsWith(QLatin1String("Jobb")))
                continue;
            ++captions;
            QVERIFY2(touching.contains(t.text), qPrintable(t.text + QStringLiteral(" drawn; touching: ") + touching.join(',')));
        }
        QVERIFY(captions <= touching.size());
    }

    void paintedPixels()
    {
        Scene s;
        s.fx.addRow(1, "2026-12-15 08:00:00", "2026-12-15 10:00:00", 10, "Ram", 4711, "$0080C0E0", 3, 8);
        s.fx.addRow(2, "2026-12-14 08:00:00", "2026-12-16 10:00:00", 20, "Balk", 4712, "$00FF0000", 1, 2);
        s.fx.addRow(3, "2026-12-16 09:00:00", "2026-12-16 11:00:00", 20, "Skena", 4713, "", 0, 4);
        s.fx.addRow(4, "2026-12-17 09:00:00", "2026-12-17 11:00:00", 20, "Lock", 4714, "", 0, 4);
        s.start();
        s.planner.selectItem(s.item("4"));
        for (int c = 0; c < 3; ++c) {
            PositionProp &pp = s.planner.positionProps(c);
            pp.ActiveStart = 0;  // 07:00
            pp.ActiveEnd = 36;   // 16:00
            pp.ColorActive = 15987699;
        }
        const QImage img = s.planner.grab().toImage();
        const BoardGeometry geo = s.planner.boardGeometry();
        // Working rows grey, other rows white, columns without entry white.
        QVERIFY2(near(pixel(img, geo.cellRect(0, 10).center()), 243, 243, 243, 0), qPrintable(rgb(pixel(img, geo.cellRect(0, 10).center()))));
        QVERIFY(near(pixel(img, geo.cellRect(0, 35).center()), 243, 243, 243, 0));
        QVERIFY(near(pixel(img, geo.cellRect(0, 36).center()), 255, 255, 255, 0));
        QVERIFY(near(pixel(img, geo.cellRect(4, 10).center()), 255, 255, 255, 0));
        // The present time (Wednesday 10:05) in Wednesday's columns.
        QVERIFY2(near(pixel(img, geo.cellRect(6, 12).center()), 255, 255, 185, 0), qPrintable(rgb(pixel(img, geo.cellRect(6, 12).center()))));
        QVERIFY(near(pixel(img, geo.cellRect(5, 12).center()), 255, 255, 255, 0));
        QVERIFY(near(pixel(img, geo.cellRect(6, 13).center()), 255, 255, 255, 0));
        // The gap between day groups.
        QVERIFY(near(pixel(img, QPoint(geo.columnRight(2), geo.rowTop(20) + 5)), 128, 128, 128, 0));

        const BoardPainter::ItemBoxes bx = s.boxes(s.item("1"));
        // The caption starts with the order's colour (red 128, green 192, blue 224).
        QVERIFY2(near(pixel(img, bx.caption.topLeft() + QPoint(1, 2)), 128, 192, 224, 6),
                 qPrintable(rgb(pixel(img, bx.caption.topLeft() + QPoint(1, 2)))));
        // Completion 38: red from the left, white at the right, black outline.
        const int midY = bx.completion.center().y();
        QVERIFY(near(pixel(img, QPoint(bx.completion.left() + 2, midY)), 255, 0, 0, 0));
        QVERIFY(near(pixel(img, QPoint(bx.completion.right() - 2, midY)), 255, 255, 255, 0));
        QVERIFY(near(pixel(img, QPoint(bx.completion.left(), midY)), 0, 0, 0, 0));
        QCOMPARE(bx.completion.height(), 10);

        // The item under way now (Wednesday 10:05) in the current item colour;
        // the selected one with the selection's track.
        const BoardPainter::ItemBoxes now = s.boxes(s.item("3"));
        QVERIFY2(near(pixel(img, QPoint(now.text.center().x(), now.frame.bottom() - 4)), 215, 236, 218, 0),
                 qPrintable(rgb(pixel(img, QPoint(now.text.center().x(), now.frame.bottom() - 4)))));
        const BoardPainter::ItemBoxes sel = s.boxes(s.item("4"));
        QVERIFY(near(pixel(img, QPoint(sel.track.left() + 1, sel.track.center().y())), 86, 124, 173, 0));
        QVERIFY(near(pixel(img, QPoint(now.track.left() + 1, now.track.center().y())), 243, 243, 243, 0));

        // The multi-day row: in the header band above its column and the two following days'.
        for (PlannerItem *copy : s.planner.itemsWithKey("2")) {
            const QRect r = s.planner.itemRect(copy, geo);
            QVERIFY(geo.headerBandRect().contains(r));
            QVERIFY(near(pixel(img, r.topLeft() + QPoint(2, 3)), 255, 0, 0, 8));
        }
    }
};

int main(int argc, char **argv)
{
    TestApp a(argc, argv);
    TestPlanner t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_planner.moc"
