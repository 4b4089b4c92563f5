#include "app/Application.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/AppLog.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/BackgroundFetch.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/FindBar.h"
#include "planner/fPlanner.h"
#include "tests/common/ProgramSettings.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

// Moves on the plan window while a second connection plays another planner
// on the same SQLite file. The clock stands in the week of Monday 2026-12-14;
// row 1 (order 100, "Laserskärning") lies on that Monday 07:05-08:10 on
// resource 1 "Laser", in the board's first column; resource 2 is "Kant".
class TestSafeMoves : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void moveAgainstOtherPlanner_data();
    void moveAgainstOtherPlanner();
    void otherPlannerBetweenTheTwoWrites_data();
    void otherPlannerBetweenTheTwoWrites();
    void lockHeldByAnotherPlanner_data();
    void lockHeldByAnotherPlanner();
    void moveAfterDatabaseFileReplaced();

    void undoAndRedoOfADrag();
    void redoKeysOnEveryPlatform_data();
    void redoKeysOnEveryPlatform();
    void historyKeysInTheFindFieldEditItsText();
    void arrowPressesMergeIntoOneStep();
    void undoAfterRefreshOfRowNoLongerRead();
    void undoAfterWeekStep();
    void undoOverOtherPlannersChange_data();
    void undoOverOtherPlannersChange();

    void partialJobMoveAndUndo_data();
    void partialJobMoveAndUndo();
    void partialJobAgainstOtherPlanner();
    void headerJobDragAndUndo();
    void dropOverAnotherBoardCancels();

    void dragLabelShowsWhereTheItemLands();
    void escapeCancelsDrag();
    void topBarFitsAt1024();

private:
    void start();
    // The board as it stands once a refresh's rows from the background are taken.
    PlannerItem *item(int id) const
    {
        const BackgroundFetch *f = m_w->backgroundFetch();
        if (!QTest::qWaitFor([f] { return !f || (f->idle()); }, 20000))
            qWarning("refresh did not end");
        return m_w->PL1->findItem(QString::number(id));
    }
    QString db(const QString &sql) const { return DataFixture::scalar(m_path, sql); }
    QString row1() const { return db("SELECT Starttid || '|' || Sluttid || '|' || ResursId FROM Planering WHERE Id = 1"); }
    int writes() const { return db("SELECT count(*) FROM Writes WHERE Id = 1").toInt(); }
    // Presses on row 1's caption bar and moves by columns and rows; releases unless told not to.
    void drag(int columns, int rows, bool release = true);
    void move(const QString &how);
    void keyCombination(QKeySequence::StandardKey key);

    QTemporaryDir m_dir;
    QString m_path;
    int m_n = 0;
    std::unique_ptr<RecordingMessageSink> m_sink;
    std::unique_ptr<Tdm> m_dm;
    // More lines of the installation's [Database] settings for the next start.
    QString m_settings;
    std::unique_ptr<TfrmPlanner> m_w;
    QPoint m_dragAt;
    QImage m_before;
};

static const QString kRow1 = QStringLiteral("2026-12-14 07:05:00|2026-12-14 08:10:00|1");

void TestSafeMoves::init()
{
    Termination::reset();
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    m_sink = std::make_unique<RecordingMessageSink>();
    QFile::remove(m_dir.filePath(QStringLiteral("plan.log")));
    QVERIFY(AppLog::open(m_dir.filePath(QStringLiteral("plan.log"))));
}

void TestSafeMoves::cleanup()
{
    QFile::remove(m_dir.filePath(QStringLiteral("Zurivedur2.ini")));
    m_w.reset();
    m_dm.reset();
    m_sink.reset();
    AppLog::close();
    Clock::clearFixed();
    QLocale::setDefault(QLocale::c());
}

void TestSafeMoves::start()
{
    Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 0)));
    m_path = m_dir.filePath(QStringLiteral("plan%1.db").arg(++m_n));
    // Every update of a row's placement is counted, whatever it changes.
    const QStringList extra = {
        "CREATE TABLE Writes (Id INT)",
        "CREATE TRIGGER w AFTER UPDATE OF Starttid, Sluttid, ResursId ON Planering BEGIN INSERT INTO Writes VALUES (new.Id); END",
        // A second job of order 100, on Wednesday on resource 2.
        "INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
        " VALUES (5, '2026-12-16 07:00:00', '2026-12-16 08:00:00', 'Kantning', NULL, 100, 2)",
    };
    const QString error = DataFixture::createDatabase(m_path, DataFixture::sampleRows() + extra);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The settings of this start only.
    const bool written = writeProgramSettings(m_dir.path(), 0, m_settings);
    m_settings.clear();
    QVERIFY(written);
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), m_path);
    m_dm->FDConnection1->open();
    m_w = std::make_unique<TfrmPlanner>();
    m_w->resize(1147, 811);
    m_w->show();
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QVERIFY(item(1));
    QCOMPARE(item(1)->ItemPos, 0);
}

void TestSafeMoves::drag(int columns, int rows, bool release)
{
    Planner *pl = m_w->PL1;
    const BoardGeometry geo = pl->boardGeometry();
    const QRect r = pl->itemRect(item(1), geo);
    const QPoint grab(r.left() + r.width() / 2, r.top() + 4); // the caption bar
    QCOMPARE(pl->hitTest(grab).area, Planner::HitInfo::ItemCaption);
    const QPoint target = grab + QPoint(geo.columnLeft(columns) - geo.columnLeft(0), rows * geo.params().displayScale);
    QTest::mousePress(pl, Qt::LeftButton, {}, grab);
    QTest::mouseMove(pl, grab + QPoint(0, 6));
    QTest::mouseMove(pl, target);
    m_dragAt = target;
    if (release)
        QTest::mouseRelease(pl, Qt::LeftButton, {}, target);
}

void TestSafeMoves::move(const QString &how)
{
    Planner *pl = m_w->PL1;
    if (how == QLatin1String("drag")) {
        drag(3, 8); // Tuesday, resource 2, two hours later
        return;
    }
    pl->selectItem(item(1));
    pl->setFocus();
    QTest::keyClick(pl, how == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Right);
}

void TestSafeMoves::keyCombination(QKeySequence::StandardKey key)
{
    const QKeyCombination k = QKeySequence(key)[0];
    QTest::keyClick(m_w->PL1, k.key(), k.keyboardModifiers());
}

void TestSafeMoves::moveAgainstOtherPlanner_data()
{
    QTest::addColumn<QString>("other");    // what the other planner does after our board was read
    QTest::addColumn<QString>("how");      // our move
    QTest::addColumn<QString>("outcome");  // stored, refused, deleted
    QTest::addColumn<QString>("expected"); // row 1 afterwards (placement)
    QTest::addColumn<int>("column");       // where board 1 shows it afterwards

    const QString down = QStringLiteral("2026-12-14 07:15:00|2026-12-14 08:30:00|1");
    const QString right = QStringLiteral("2026-12-14 07:05:00|2026-12-14 08:10:00|2");
    const QString dragged = QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2");
    const struct
    {
        const char *name;
        const char *sql;
        const char *outcome;
        const char *row; // for refused
        int column;
    } others[] = {
        {"Starttid", "UPDATE Planering SET Starttid = '2026-12-14 07:30:00' WHERE Id = 1", "refused",
         "2026-12-14 07:30:00|2026-12-14 08:10:00|1", 0},
        {"Sluttid", "UPDATE Planering SET Sluttid = '2026-12-14 09:00:00' WHERE Id = 1", "refused",
         "2026-12-14 07:05:00|2026-12-14 09:00:00|1", 0},
        // Planner B puts the job on resource 2: A's press must not give it A's time on B's machine.
        {"ResursId", "UPDATE Planering SET ResursId = 2 WHERE Id = 1", "refused", "2026-12-14 07:05:00|2026-12-14 08:10:00|2", 1},
        {"nothing", "", "stored", "", -1},
        {"Beteckning only", "UPDATE Planering SET Beteckning = 'Ny text' WHERE Id = 1", "stored", "", -1},
        {"deleted", "DELETE FROM Planering WHERE Id = 1", "deleted", "", -1},
    };
    for (const auto &o : others) {
        for (const QString &how : {QStringLiteral("down"), QStringLiteral("right"), QStringLiteral("drag")}) {
            QString expected = QString::fromUtf8(o.row);
            int column = o.column;
            if (QLatin1String(o.outcome) == QLatin1String("stored")) {
                expected = how == QLatin1String("down") ? down : how == QLatin1String("right") ? right : dragged;
                column = how == QLatin1String("down") ? 0 : how == QLatin1String("right") ? 1 : 3;
            }
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(o.name), how)))
                << QString::fromUtf8(o.sql) << how << QString::fromUtf8(o.outcome) << expected << column;
        }
    }
}

void TestSafeMoves::moveAgainstOtherPlanner()
{
    QFETCH(QString, other);
    QFETCH(QString, how);
    QFETCH(QString, outcome);
    QFETCH(QString, expected);
    QFETCH(int, column);
    start();
    // The other planner's own write is not counted.
    if (!other.isEmpty())
        QCOMPARE(DataFixture::exec(m_path, {other, "DELETE FROM Writes"}), QString());
    move(how);

    // A refused write reads the board again from the background.
    QVERIFY(QTest::qWaitFor([this] { return !m_w->backgroundFetch()->running() && !m_w->backgroundFetch()->waiting(); },
                            20000));
    if (outcome == QLatin1String("deleted")) {
        // Someone else's doing like a change: its own message, nothing
        // stored, the job gone from the board, and the program goes on.
        QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage(ConflictError::Kind::Deleted)});
        QVERIFY(!Termination::requested());
        QCOMPARE(db("SELECT count(*) FROM Planering WHERE Id = 1"), QStringLiteral("0"));
        QCOMPARE(writes(), 0);
        QCOMPARE(m_w->undoStack()->count(), 0);
        QVERIFY(!item(1));
        QVERIFY(item(5));
        QVERIFY(m_w->isVisible());
        QFile log(AppLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Move not stored: qryPlanering: the row with Id 1 was deleted by another user")));
        return;
    }
    QCOMPARE(row1(), expected);
    QVERIFY(!Termination::requested());
    QCOMPARE(item(1)->ItemPos, column);
    if (outcome == QLatin1String("stored")) {
        QVERIFY(m_sink->messages.isEmpty());
        QCOMPARE(writes(), 1);
        QCOMPARE(m_w->undoStack()->count(), 1);
        if (other.contains(QLatin1String("Beteckning")))
            QCOMPARE(db("SELECT Beteckning FROM Planering WHERE Id = 1"), QStringLiteral("Ny text"));
        return;
    }

    // Refused: one clear message, nothing stored, the board read again and
    // showing the other planner's position, and the program goes on.
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage()});
    QCOMPARE(writes(), 0);
    QCOMPARE(m_w->undoStack()->count(), 0);
    {
        QFile log(AppLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Move not stored: qryPlanering: the row with Id 1 was changed")));
    }
    const QStringList stored = expected.split(QLatin1Char('|'));
    QCOMPARE(DateTimeToStorageText(item(1)->ItemRealStartTime), stored.at(0));
    QCOMPARE(DateTimeToStorageText(item(1)->ItemRealEndTime), stored.at(1));
    QVERIFY(m_w->isVisible());
    // The next move starts from what the board now shows, and is stored.
    m_w->PL1->selectItem(item(1));
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key_Down);
    QCOMPARE(writes(), 1);
    QCOMPARE(m_sink->messages.size(), 1);
    QCOMPARE(db("SELECT ResursId FROM Planering WHERE Id = 1"), stored.at(2));
}

namespace {
// The other planner, acting right after our first write of a move is stored.
class AfterFirstWrite : public DataSetObserver
{
public:
    AfterFirstWrite(QString path, QString sql) : m_path(std::move(path)), m_sql(std::move(sql)) {}
    void dataSetPosted(DataSet *, int) override
    {
        if (!m_done)
            error = DataFixture::exec(m_path, {m_sql, "DELETE FROM Writes"});
        m_done = true;
    }
    QString error;

private:
    QString m_path;
    QString m_sql;
    bool m_done = false;
};
}

void TestSafeMoves::otherPlannerBetweenTheTwoWrites_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("kind"); // ConflictError::Kind of the refusal
    QTest::newRow("changed") << "UPDATE Planering SET Sluttid = '2026-12-14 09:00:00' WHERE Id = 1"
                             << int(ConflictError::Kind::Changed);
    QTest::newRow("deleted") << "DELETE FROM Planering WHERE Id = 1" << int(ConflictError::Kind::Deleted);
}

void TestSafeMoves::otherPlannerBetweenTheTwoWrites()
{
    QFETCH(QString, other);
    QFETCH(int, kind);
    // A start with seconds: a Right press keeps it in the first write, the
    // second write then stores it to the minute.
    start();
    QCOMPARE(DataFixture::exec(m_path, {"UPDATE Planering SET Starttid = '2026-12-14 07:05:30' WHERE Id = 1"}), QString());
    m_w->Button4->click();
    QVERIFY(item(1));
    AfterFirstWrite planner(m_path, other);
    m_dm->qryPlanering->addObserver(&planner);
    m_w->PL1->selectItem(item(1));
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key_Right);
    m_dm->qryPlanering->removeObserver(&planner);
    QCOMPARE(planner.error, QString());

    // The second write stores nothing over the other planner's doing, and
    // says so as a refused move does, in the words for what was done; the
    // program goes on.
    QCOMPARE(writes(), 0);
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage(ConflictError::Kind(kind))});
    QVERIFY(!Termination::requested());
    if (ConflictError::Kind(kind) == ConflictError::Kind::Deleted) {
        QCOMPARE(row1(), QString());
        QTRY_VERIFY(!item(1));
        return;
    }
    QCOMPARE(row1(), QStringLiteral("2026-12-14 07:05:30|2026-12-14 09:00:00|2"));
    QTRY_COMPARE(item(1) ? item(1)->ItemRealEndTime : QDateTime(), wallClock(QDate(2026, 12, 14), QTime(9, 0)));
    QCOMPARE(item(1)->ItemPos, 1);
}

void TestSafeMoves::lockHeldByAnotherPlanner_data()
{
    QTest::addColumn<QString>("step"); // what meets the lock: the move itself, or an undo of it
    QTest::newRow("move") << "move";
    QTest::newRow("undo") << "undo";
}

void TestSafeMoves::lockHeldByAnotherPlanner()
{
    QFETCH(QString, step);
    // No wait at all for a lock: the write meets it at once.
    m_settings = QStringLiteral("BusyTimeout=0\n");
    start();
    QCOMPARE(m_dm->settings().busyTimeoutSeconds, 0);
    if (step == QLatin1String("undo"))
        drag(3, 8);
    // The background reader opens its connection at its first refresh: have
    // it open before another program takes the lock, so that only the move
    // (or its undo) meets it. A first open that met the lock with no wait
    // allowed would fail as a database error of its own.
    QTest::mouseClick(m_w->Button4, Qt::LeftButton);
    QVERIFY(item(1));
    const QString before = row1();
    const int stepsBefore = m_w->undoStack()->count();

    // Another program holds the write lock of the file.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        if (step == QLatin1String("move"))
            move(QStringLiteral("down"));
        else
            keyCombination(QKeySequence::Undo);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // Refused with its own message, nothing stored, the program goes on; an
    // undo step that met the lock leaves the history as a conflict does.
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage(ConflictError::Kind::Locked)});
    QVERIFY(!Termination::requested());
    QCOMPARE(row1(), before);
    QCOMPARE(m_w->undoStack()->count(), step == QLatin1String("move") ? stepsBefore : stepsBefore - 1);
    {
        QFile log(AppLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("Move not stored: qryPlanering: the row with Id 1 is held by another user's lock; "
                                              "the wait of 0 s ran out (database is locked)")),
                 qPrintable(text));
    }
    // Once the lock is gone, the next move is stored.
    QVERIFY(item(1));
    m_w->PL1->selectItem(item(1));
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key_Down);
    QVERIFY(row1() != before);
    const QStringList expected{TfrmPlanner::conflictMessage(ConflictError::Kind::Locked)};
    QVERIFY2(m_sink->messages == expected, qPrintable(m_sink->messages.join(QStringLiteral(" | "))));
}

void TestSafeMoves::moveAfterDatabaseFileReplaced()
{
    start();
    // The file is written anew under the same name while the program runs.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.db"));
    QFile::remove(fresh);
    QCOMPARE(DataFixture::createDatabase(fresh, DataFixture::sampleRows()), QString());
#ifdef Q_OS_WIN
    // SQLite on Windows shares its open file for reading and writing, never
    // for deletion: while the program holds it, it can be neither deleted nor
    // renamed over, so the move is written into the file that was opened.
    QVERIFY(!QFile::remove(m_path));
    QVERIFY(!DataFixture::renameOver(fresh, m_path));
    move(QStringLiteral("down"));
    QVERIFY2(m_sink->messages.isEmpty(), qPrintable(m_sink->messages.join('\n')));
    QVERIFY(!Termination::requested());
    QCOMPARE(row1(), QStringLiteral("2026-12-14 07:15:00|2026-12-14 08:30:00|1"));
    QCOMPARE(DataFixture::scalar(fresh, QStringLiteral("SELECT Starttid || '|' || Sluttid || '|' || ResursId "
                                                       "FROM Planering WHERE Id = 1")),
             kRow1);
    return;
#endif
    QVERIFY(QFile::remove(m_path));
    QVERIFY(QFile::rename(fresh, m_path));
    move(QStringLiteral("down"));
    // A database error: its message (repeated by the general error report),
    // and the program ends; the new file is untouched.
    const QString text = QStringLiteral("The database file %1 is no longer the file that was opened "
                                        "(it has been deleted or replaced)").arg(m_path);
    QCOMPARE(m_sink->messages, (QStringList{QStringLiteral("TavikConnection-Exception:") + text, text}));
    QVERIFY(Termination::requested());
    QCOMPARE(row1(), kRow1);
}

void TestSafeMoves::undoAndRedoOfADrag()
{
    start();
    QVERIFY(!m_w->btnUndo->isEnabled());
    QVERIFY(!m_w->btnRedo->isEnabled());
    drag(3, 8);
    QCOMPARE(row1(), QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2"));
    // Pushing the move wrote nothing more: one write, no refusal.
    QCOMPARE(writes(), 1);
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(m_w->btnUndo->isEnabled());
    QCOMPARE(m_w->btnUndo->toolTip(), QString::fromUtf8("Ångra: 100 Kant tis 09:00"));

    // Ctrl+Z puts the row back exactly, text for text, and the board follows.
    keyCombination(QKeySequence::Undo);
    QCOMPARE(row1(), kRow1);
    QCOMPARE(item(1)->ItemPos, 0);
    QCOMPARE(item(1)->ItemRealStartTime, wallClock(QDate(2026, 12, 14), QTime(7, 5)));
    QVERIFY(!m_w->btnUndo->isEnabled());
    QCOMPARE(m_w->btnRedo->toolTip(), QString::fromUtf8("Gör om: 100 Kant tis 09:00"));

    // Redo, by the standard shortcut, then undo and redo by the buttons.
    keyCombination(QKeySequence::Redo);
    QCOMPARE(row1(), QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2"));
    QCOMPARE(item(1)->ItemPos, 3);
    QTest::mouseClick(m_w->btnUndo, Qt::LeftButton);
    QCOMPARE(row1(), kRow1);
    QTest::mouseClick(m_w->btnRedo, Qt::LeftButton);
    QCOMPARE(row1(), QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2"));
    QCOMPARE(writes(), 5);
    QVERIFY(m_sink->messages.isEmpty());
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z both redo, whatever the platform's
// own lists hold, from the board and from the top bar. (The offscreen
// platform's lists hold Ctrl+Y already; a Linux desktop's do not.)
void TestSafeMoves::redoKeysOnEveryPlatform_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Y, board") << "board" << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Z, board") << "board" << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Y, check box") << "check box" << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Z, refresh button") << "button" << int(Qt::ControlModifier | Qt::ShiftModifier);
}

void TestSafeMoves::redoKeysOnEveryPlatform()
{
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    const Qt::Key key = modifiers & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
    const QString moved = QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2");
    start();
    drag(3, 8);
    QCOMPARE(row1(), moved);
    QWidget *target = focus == QLatin1String("board")       ? static_cast<QWidget *>(m_w->PL1)
                      : focus == QLatin1String("check box") ? static_cast<QWidget *>(m_w->cbVisaAvslutade)
                                                            : static_cast<QWidget *>(m_w->Button4);
    target->setFocus();
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(row1(), kRow1);
    QTest::keyClick(target, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(row1(), moved);
    QCOMPARE(item(1)->ItemPos, 3);
    QCOMPARE(writes(), 3);
    QVERIFY(m_sink->messages.isEmpty());
}

// In the find field the keys undo and redo the typing, Ctrl+Y as well; the
// plan and its history stay as they were.
void TestSafeMoves::historyKeysInTheFindFieldEditItsText()
{
    const QString moved = QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2");
    start();
    drag(3, 8);
    QLineEdit *field = m_w->edtFind->field();
    QTest::keyClick(m_w.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("100"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("100"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(field->text(), QStringLiteral("100"));
    QCOMPARE(row1(), moved);
    QCOMPARE(writes(), 1);
    QCOMPARE(m_w->undoStack()->index(), 1);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestSafeMoves::arrowPressesMergeIntoOneStep()
{
    start();
    Planner *pl = m_w->PL1;
    QUndoStack *history = m_w->undoStack();
    auto press = [&](int id, Qt::Key key) {
        pl->selectItem(item(id));
        pl->setFocus();
        QTest::keyClick(pl, key);
    };
    for (int i = 0; i < 3; ++i)
        press(1, Qt::Key_Down);
    press(1, Qt::Key_Right);
    QCOMPARE(row1(), QStringLiteral("2026-12-14 07:45:00|2026-12-14 09:00:00|2"));
    QCOMPARE(history->count(), 1);
    QCOMPARE(m_w->btnUndo->toolTip(), QString::fromUtf8("Ångra: 100 Kant mån 07:45"));
    // Another item's press, and a press on the first one after it, are steps
    // of their own; so is a mouse move, and a press after it.
    press(5, Qt::Key_Down);
    press(1, Qt::Key_Left);
    drag(1, 0);
    press(1, Qt::Key_Down);
    QCOMPARE(history->count(), 5);
    QCOMPARE(row1(), QStringLiteral("2026-12-14 08:00:00|2026-12-14 09:15:00|2"));

    for (int i = 0; i < 5; ++i)
        m_w->undoMove();
    QCOMPARE(row1(), kRow1);
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 5"), QStringLiteral("2026-12-16 07:00:00"));
    m_w->redoMove();
    QCOMPARE(row1(), QStringLiteral("2026-12-14 07:45:00|2026-12-14 09:00:00|2"));

    // Down and Up again on an item on whole quarters: no step is left.
    QCOMPARE(history->count(), 5);
    press(5, Qt::Key_Down);
    QCOMPARE(history->count(), 2); // the steps that could be redone are dropped
    press(5, Qt::Key_Up);
    QCOMPARE(history->count(), 1);
    QCOMPARE(db("SELECT Starttid FROM Planering WHERE Id = 5"), QStringLiteral("2026-12-16 07:00:00"));
    QVERIFY(m_sink->messages.isEmpty());
}

void TestSafeMoves::undoAfterRefreshOfRowNoLongerRead()
{
    start();
    drag(3, 8);
    // Order 100 is reported finished meanwhile: after the refresh the row is
    // no longer among the rows read, and undo still puts it back by its key.
    QCOMPARE(DataFixture::exec(m_path, {"UPDATE OrderRad SET avrapporteradDatum = '2026-12-16 09:00:00' WHERE orderid = 100"}),
             QString());
    m_w->Button4->click();
    // The refresh's rows come from the background.
    const BackgroundFetch *f = m_w->backgroundFetch();
    QVERIFY(QTest::qWaitFor([f] { return f->idle(); }, 20000));
    QVERIFY(!item(1));
    QCOMPARE(m_dm->qryPlanering->findRow(QStringLiteral("Id"), 1), -1);
    QVERIFY(m_w->btnUndo->isEnabled());
    QTest::mouseClick(m_w->btnUndo, Qt::LeftButton);
    QCOMPARE(row1(), kRow1);
    QTest::mouseClick(m_w->btnRedo, Qt::LeftButton);
    QCOMPARE(row1(), QStringLiteral("2026-12-15 09:00:00|2026-12-15 10:15:00|2"));
    QVERIFY(m_sink->messages.isEmpty());
}

void TestSafeMoves::undoAfterWeekStep()
{
    start();
    drag(3, 8);
    m_w->Button1->click(); // "V  >": the move's week is no longer shown
    QVERIFY(!item(1));
    QCOMPARE(m_w->btnUndo->toolTip(), QString::fromUtf8("Ångra: 100 Kant tis 09:00"));
    keyCombination(QKeySequence::Undo);
    QCOMPARE(row1(), kRow1);
    m_w->Button2->click(); // "< V"
    QCOMPARE(item(1)->ItemPos, 0);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestSafeMoves::undoOverOtherPlannersChange_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("gone");
    QTest::newRow("moved on") << "UPDATE Planering SET Starttid = '2026-12-15 11:00:00', Sluttid = '2026-12-15 12:15:00' WHERE Id = 1"
                              << false;
    QTest::newRow("deleted") << "DELETE FROM Planering WHERE Id = 1" << true;
}

void TestSafeMoves::undoOverOtherPlannersChange()
{
    QFETCH(QString, other);
    QFETCH(bool, gone);
    start();
    drag(3, 8);
    QCOMPARE(DataFixture::exec(m_path, {other, "DELETE FROM Writes"}), QString());
    const QString theirs = row1();
    keyCombination(QKeySequence::Undo);
    QCOMPARE(row1(), theirs);
    QCOMPARE(writes(), 0);
    // The step is gone from the history either way, and the program goes on.
    QCOMPARE(m_w->undoStack()->count(), 0);
    QVERIFY(!m_w->btnUndo->isEnabled());
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage(gone ? ConflictError::Kind::Deleted
                                                                              : ConflictError::Kind::Changed)});
    QVERIFY(!Termination::requested());
    if (gone) {
        QTRY_VERIFY(!item(1));
        return;
    }
    // Read again: the board shows the other planner's position.
    QCOMPARE(item(1)->ItemRealStartTime, wallClock(QDate(2026, 12, 15), QTime(11, 0)));
}

namespace {
// Row 6 of order 100: a job on resource 2 that the board shows only in part.
QString addRow6(const QString &path, const QString &start, const QString &end)
{
    return DataFixture::exec(path, {QStringLiteral("INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                                   " VALUES (6, '%1', '%2', 'Natt', NULL, 100, 2)")
                                        .arg(start, end),
                                    "DELETE FROM Writes"});
}
}

void TestSafeMoves::partialJobMoveAndUndo_data()
{
    QTest::addColumn<QString>("before"); // "start|end" as stored
    QTest::addColumn<QString>("how");    // "down", "up", "drag" or "drag up" (two rows, same column)
    QTest::addColumn<QString>("label");  // the drag label's first line, for a drag
    QTest::addColumn<QString>("after");  // "start|end|resource" as stored afterwards
    QTest::addColumn<QString>("undoTip");
    QTest::newRow("night job, down") << "2026-12-13 22:00:00|2026-12-14 08:00:00" << "down" << ""
                                     << "2026-12-13 22:15:00|2026-12-14 08:15:00|2"
                                     << QString::fromUtf8("Ångra: 100 Kant sön 22:15");
    QTest::newRow("night job, dragged") << "2026-12-13 22:00:00|2026-12-14 08:00:00" << "drag"
                                        << QString::fromUtf8("22:30 sön 2026-12-13 – 08:30")
                                        << "2026-12-13 22:30:00|2026-12-14 08:30:00|2"
                                        << QString::fromUtf8("Ångra: 100 Kant sön 22:30");
    QTest::newRow("early job, down") << "2026-12-14 06:00:00|2026-12-14 08:00:00" << "down" << ""
                                     << "2026-12-14 06:15:00|2026-12-14 08:15:00|2"
                                     << QString::fromUtf8("Ångra: 100 Kant mån 06:15");
    QTest::newRow("late job, up") << "2026-12-14 18:00:00|2026-12-14 20:00:00" << "up" << ""
                                  << "2026-12-14 17:45:00|2026-12-14 19:45:00|2"
                                  << QString::fromUtf8("Ångra: 100 Kant mån 17:45");
    QTest::newRow("late job, dragged up") << "2026-12-14 18:00:00|2026-12-14 20:00:00" << "drag up"
                                          << QString::fromUtf8("17:30 – 19:30")
                                          << "2026-12-14 17:30:00|2026-12-14 19:30:00|2"
                                          << QString::fromUtf8("Ångra: 100 Kant mån 17:30");
}

// A job the board shows only in part keeps its length and hidden part
// through a move; undo puts back exactly what was stored, redo the move.
void TestSafeMoves::partialJobMoveAndUndo()
{
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(QString, label);
    QFETCH(QString, after);
    QFETCH(QString, undoTip);
    start();
    const QStringList b = before.split(QLatin1Char('|'));
    QCOMPARE(addRow6(m_path, b.at(0), b.at(1)), QString());
    m_w->Button4->click();
    QVERIFY(item(6));
    QCOMPARE(item(6)->ItemPos, 1);
    Planner *pl = m_w->PL1;
    auto row6 = [this] { return db("SELECT Starttid || '|' || Sluttid || '|' || ResursId FROM Planering WHERE Id = 6"); };
    if (how.startsWith(QLatin1String("drag"))) {
        const int rows = how == QLatin1String("drag up") ? -2 : 2;
        pl->setScrollPosition(item(6)->ItemBegin > 20 ? 100000 : 0);
        const BoardGeometry geo = pl->boardGeometry();
        const QRect r = pl->itemRect(item(6), geo);
        const QPoint grab(r.left() + r.width() / 2, r.top() + 4);
        QCOMPARE(pl->hitTest(grab).area, Planner::HitInfo::ItemCaption);
        const QPoint target = grab + QPoint(0, rows * geo.params().displayScale);
        QTest::mousePress(pl, Qt::LeftButton, {}, grab);
        QTest::mouseMove(pl, grab + QPoint(0, 6));
        QTest::mouseMove(pl, target);
        auto *l = pl->findChild<QLabel *>(QStringLiteral("dragLabel"));
        QVERIFY(l && l->isVisible());
        QCOMPARE(l->text(), label + QString::fromUtf8("\nmån 2026-12-14  Kant"));
        QTest::mouseRelease(pl, Qt::LeftButton, {}, target);
    } else {
        pl->selectItem(item(6));
        pl->setFocus();
        QTest::keyClick(pl, how == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(row6(), after);
    QCOMPARE(writes(), 0); // row 1 untouched
    QVERIFY(m_sink->messages.isEmpty());
    QCOMPARE(m_w->btnUndo->toolTip(), undoTip);
    keyCombination(QKeySequence::Undo);
    QCOMPARE(row6(), before + QStringLiteral("|2"));
    keyCombination(QKeySequence::Redo);
    QCOMPARE(row6(), after);
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
}

// The conditional write of a shifted job compares what the board read: a
// change by someone else in between is refused as for any job.
void TestSafeMoves::partialJobAgainstOtherPlanner()
{
    start();
    QCOMPARE(addRow6(m_path, QStringLiteral("2026-12-13 22:00:00"), QStringLiteral("2026-12-14 08:00:00")), QString());
    m_w->Button4->click();
    QVERIFY(item(6));
    QCOMPARE(DataFixture::exec(m_path, {"UPDATE Planering SET Starttid = '2026-12-13 21:00:00' WHERE Id = 6"}), QString());
    m_w->PL1->selectItem(item(6));
    m_w->PL1->setFocus();
    QTest::keyClick(m_w->PL1, Qt::Key_Down);
    QCOMPARE(m_sink->messages, QStringList{TfrmPlanner::conflictMessage()});
    QCOMPARE(db("SELECT Starttid || '|' || Sluttid FROM Planering WHERE Id = 6"),
             QStringLiteral("2026-12-13 21:00:00|2026-12-14 08:00:00"));
    QCOMPARE(m_w->undoStack()->count(), 0);
    QVERIFY(!Termination::requested());
}

// A job of several days is dragged along the header band: whole days and
// another resource, both times of day and the length kept; undo puts it back.
void TestSafeMoves::headerJobDragAndUndo()
{
    start();
    QCOMPARE(DataFixture::exec(m_path, {"INSERT INTO Planering (Id, Starttid, Sluttid, Beteckning, Color, OrderhuvudId, ResursId)"
                                        " VALUES (7, '2026-12-14 12:00:00', '2026-12-16 10:00:00', 'Montage', NULL, 100, 1)"}),
             QString());
    m_w->Button4->click();
    QVERIFY(item(7));
    Planner *pl = m_w->PL1;
    QVERIFY(item(7)->InHeader);
    const BoardGeometry geo = pl->boardGeometry();
    const QRect frame = pl->itemRect(item(7), geo);
    const QPoint grab(frame.left() + 8, frame.center().y());
    QCOMPARE(pl->hitTest(grab).area, Planner::HitInfo::HeaderItem);
    // One day on (two resources a day) and onto resource 2.
    const QPoint target = grab + QPoint(geo.columnLeft(3) - geo.columnLeft(0), 0);
    QTest::mousePress(pl, Qt::LeftButton, {}, grab);
    QTest::mouseMove(pl, grab + QPoint(6, 0));
    QTest::mouseMove(pl, target);
    auto *l = pl->findChild<QLabel *>(QStringLiteral("dragLabel"));
    QVERIFY(l && l->isVisible());
    QCOMPARE(l->text(), QString::fromUtf8("12:00 – 10:00 tors 2026-12-17\ntis 2026-12-15  Kant"));
    QTest::mouseRelease(pl, Qt::LeftButton, {}, target);
    auto row7 = [this] { return db("SELECT Starttid || '|' || Sluttid || '|' || ResursId FROM Planering WHERE Id = 7"); };
    QCOMPARE(row7(), QStringLiteral("2026-12-15 12:00:00|2026-12-17 10:00:00|2"));
    QVERIFY(m_sink->messages.isEmpty());
    QCOMPARE(m_w->btnUndo->toolTip(), QString::fromUtf8("Ångra: 100 Kant tis 12:00"));
    QCOMPARE(item(7)->ItemPos, 3);
    keyCombination(QKeySequence::Undo);
    QCOMPARE(row7(), QStringLiteral("2026-12-14 12:00:00|2026-12-16 10:00:00|1"));
    QCOMPARE(item(7)->ItemPos, 0);
}

// Let go over the board beside it, a drag is cancelled: nothing is written.
void TestSafeMoves::dropOverAnotherBoardCancels()
{
    start();
    m_w->RadioButton2->click();
    QVERIFY(m_w->PL2->isVisible());
    Planner *pl = m_w->PL1;
    const BoardGeometry geo = pl->boardGeometry();
    const QRect r = pl->itemRect(item(1), geo);
    const QPoint grab(r.left() + r.width() / 2, r.top() + 4);
    const QPoint overPl2 = pl->mapFrom(m_w.get(), m_w->PL2->mapTo(m_w.get(), m_w->PL2->rect().center()));
    QVERIFY(!pl->rect().contains(overPl2));
    QTest::mousePress(pl, Qt::LeftButton, {}, grab);
    QTest::mouseMove(pl, grab + QPoint(0, 6));
    QTest::mouseMove(pl, grab + QPoint(0, 60));
    QTest::mouseMove(pl, overPl2);
    QTest::mouseRelease(pl, Qt::LeftButton, {}, overPl2);
    QCOMPARE(row1(), kRow1);
    QCOMPARE(writes(), 0);
    QCOMPARE(m_w->undoStack()->count(), 0);
    QCOMPARE(item(1)->ItemPos, 0);
    QVERIFY(m_sink->messages.isEmpty());
}

void TestSafeMoves::dragLabelShowsWhereTheItemLands()
{
    start();
    drag(3, 8, false);
    auto *label = m_w->PL1->findChild<QLabel *>(QStringLiteral("dragLabel"));
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QString::fromUtf8("09:00 – 10:15\ntis 2026-12-15  Kant"));
    // By the place the item would land, not over it.
    const BoardGeometry geo = m_w->PL1->boardGeometry();
    const QRect landing = geo.cellsRect(3, 8, 13);
    QVERIFY(!label->geometry().intersects(landing.adjusted(0, 0, -m_w->PL1->ItemGap, 0)));
    QVERIFY(qAbs(label->geometry().top() - landing.top()) <= 1);
    QVERIFY(m_w->PL1->rect().contains(label->geometry()));
    // It follows the pointer.
    QTest::mouseMove(m_w->PL1, m_dragAt + QPoint(geo.columnLeft(4) - geo.columnLeft(3), 0));
    QCOMPARE(label->text(), QString::fromUtf8("09:00 – 10:15\nons 2026-12-16  Laser"));
    QTest::mouseRelease(m_w->PL1, Qt::LeftButton, {}, m_dragAt + QPoint(geo.columnLeft(4) - geo.columnLeft(3), 0));
    QVERIFY(!label->isVisible());
    QCOMPARE(row1(), QStringLiteral("2026-12-16 09:00:00|2026-12-16 10:15:00|1"));
}

void TestSafeMoves::escapeCancelsDrag()
{
    start();
    m_before = m_w->PL1->grab().toImage();
    drag(3, 8, false);
    auto *label = m_w->PL1->findChild<QLabel *>(QStringLiteral("dragLabel"));
    QVERIFY(label && label->isVisible());
    QTest::keyClick(m_w->PL1, Qt::Key_Escape);
    QVERIFY(!label->isVisible());
    // Moving on and letting go changes nothing.
    QTest::mouseMove(m_w->PL1, m_dragAt + QPoint(0, 20));
    QTest::mouseRelease(m_w->PL1, Qt::LeftButton, {}, m_dragAt + QPoint(0, 20));
    QCOMPARE(row1(), kRow1);
    QCOMPARE(writes(), 0);
    QCOMPARE(item(1)->ItemPos, 0);
    QCOMPARE(m_w->undoStack()->count(), 0);
    // Painted back in its own place; where it would have landed is as before.
    const QImage shot = m_w->PL1->grab().toImage();
    const QRect away = m_w->PL1->boardGeometry().cellsRect(3, 10, 11);
    QCOMPARE(shot.pixelColor(away.center()), m_before.pixelColor(away.center()));
    const QRect home = m_w->PL1->itemRect(item(1), m_w->PL1->boardGeometry());
    QVERIFY(shot.pixelColor(home.center()) != shot.pixelColor(away.center()));
}

void TestSafeMoves::topBarFitsAt1024()
{
    start();
    drag(3, 8); // the buttons then carry their longest texts
    // The first read's sign has gone: the window's layout takes that at the
    // loop's next turn, which the drag's events never gave it.
    QTRY_VERIFY(m_w->minimumWidth() <= 1024);
    m_w->resize(1024, 768);
    QTRY_COMPARE(m_w->Panel3->width(), 1024);
    QVERIFY(m_w->Panel3->minimumSizeHint().width() <= 1024);
    // Left to right without overlap, each whole inside the bar: the undo
    // buttons right after the check box, then the find field.
    const QList<QWidget *> order = {m_w->Label1,  m_w->RadioButton1, m_w->RadioButton2, m_w->RadioButton3,
                                    m_w->cbVisaAvslutade, m_w->btnUndo, m_w->btnRedo, m_w->edtFind, m_w->Button4,
                                    m_w->Button3, m_w->Button2,     m_w->Button1};
    int right = -1;
    for (QWidget *w : order) {
        const QRect g(w->mapTo(m_w->Panel3, QPoint(0, 0)), w->size());
        QVERIFY2(g.left() > right, qPrintable(w->objectName()));
        QVERIFY2(g.right() < m_w->Panel3->width(), qPrintable(w->objectName()));
        QVERIFY2(g.width() >= w->minimumSizeHint().width() || g.width() == w->minimumWidth(), qPrintable(w->objectName()));
        right = g.right();
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestSafeMoves t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_safemoves.moc"
