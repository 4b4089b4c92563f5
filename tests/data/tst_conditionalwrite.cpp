#include "core/AppError.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/ConnectionTarget.h"
#include "data/Datamodule.h"
#include "data/SqlTexts.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

// The write of a moved planning row against a real file, with a second
// connection playing the other planner: it changes the row only while the
// row still holds what the data set knows of its placement.
class TestConditionalWrite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void postAgainstOtherPlanner_data();
    void postAgainstOtherPlanner();
    void placementComparedAsStoredText_data() { kinds(); }
    void placementComparedAsStoredText();
    void secondPostBuildsOnWhatWasStored_data() { kinds(); }
    void secondPostBuildsOnWhatWasStored();
    void updateByKeyOfRowNotRead_data() { kinds(); }
    void updateByKeyOfRowNotRead();
    void updateByKeyOnClosedSet_data() { kinds(); }
    void updateByKeyOnClosedSet();

    void busyTimeoutConnectOption_data();
    void busyTimeoutConnectOption();
    void lockHeldByAnotherProgram_data();
    void lockHeldByAnotherProgram();
    void databaseFileReplaced_data();
    void databaseFileReplaced();
    void sqlServerWriteWaitsBounded();

private:
    void kinds();
    QString makeDb(const QStringList &extra = {});
    void connect(const QString &kind, const QString &path);
    QString row(const QString &path, int id) const
    {
        return DataFixture::scalar(path, QStringLiteral("SELECT Starttid || '|' || Sluttid || '|' || ResursId || '|' || "
                                                        "ifnull(Beteckning, '') FROM Planering WHERE Id = %1")
                                             .arg(id));
    }

    QTemporaryDir m_dir;
    int m_n = 0;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<RecordingMessageSink> m_sink;
};

void TestConditionalWrite::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("odbc") << "odbc";
}

void TestConditionalWrite::init()
{
    Termination::reset();
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    m_sink = std::make_unique<RecordingMessageSink>();
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
}

void TestConditionalWrite::cleanup()
{
    m_dm.reset();
    m_sink.reset();
    QFile::remove(m_dir.filePath(AppSettings::fileName()));
    QLocale::setDefault(QLocale::c());
}

QString TestConditionalWrite::makeDb(const QStringList &extra)
{
    const QString path = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_n));
    const QString error = DataFixture::createDatabase(path, DataFixture::sampleRows() + extra);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    return path;
}

void TestConditionalWrite::connect(const QString &kind, const QString &path)
{
    m_dm->FDConnection1->Params = DataFixture::params(kind, path);
    m_dm->FDConnection1->open();
    QCOMPARE(m_dm->FDConnection1->dialect(), SqlDialect::SQLite);
}

void TestConditionalWrite::postAgainstOtherPlanner_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("other");    // what the other planner does meanwhile
    QTest::addColumn<QString>("outcome");  // stored, refused, deleted
    QTest::addColumn<QString>("expected"); // the row afterwards
    const QString ours = QStringLiteral("2026-12-14 09:00:00|2026-12-14 10:05:00|2|Laserskärning");
    for (const char *kind : {"sqlite", "odbc"}) {
        auto name = [kind](const char *what) { return QByteArray(kind) + ": " + what; };
        QTest::newRow(name("nothing")) << kind << "" << "stored" << ours;
        QTest::newRow(name("Beteckning only"))
            << kind << "UPDATE Planering SET Beteckning = 'Ny' WHERE Id = 1" << "stored"
            << "2026-12-14 09:00:00|2026-12-14 10:05:00|2|Ny";
        QTest::newRow(name("Starttid"))
            << kind << "UPDATE Planering SET Starttid = '2026-12-14 07:30:00' WHERE Id = 1" << "refused"
            << "2026-12-14 07:30:00|2026-12-14 08:10:00|1|Laserskärning";
        QTest::newRow(name("Sluttid"))
            << kind << "UPDATE Planering SET Sluttid = '2026-12-14 08:30:00' WHERE Id = 1" << "refused"
            << "2026-12-14 07:05:00|2026-12-14 08:30:00|1|Laserskärning";
        QTest::newRow(name("ResursId"))
            << kind << "UPDATE Planering SET ResursId = 3 WHERE Id = 1" << "refused"
            << "2026-12-14 07:05:00|2026-12-14 08:10:00|3|Laserskärning";
        QTest::newRow(name("deleted")) << kind << "DELETE FROM Planering WHERE Id = 1" << "deleted" << "";
    }
}

void TestConditionalWrite::postAgainstOtherPlanner()
{
    QFETCH(QString, kind);
    QFETCH(QString, other);
    QFETCH(QString, outcome);
    QFETCH(QString, expected);
    const QString path = makeDb();
    connect(kind, path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    if (!other.isEmpty())
        QCOMPARE(DataFixture::exec(path, {other}), QString());

    q->edit();
    q->setValue(QStringLiteral("Starttid"), wallClock(QDate(2026, 12, 14), QTime(9, 0)));
    q->setValue(QStringLiteral("Sluttid"), wallClock(QDate(2026, 12, 14), QTime(10, 5)));
    q->setValue(QStringLiteral("ResursId"), 2);
    QString thrown;
    try {
        q->post();
        thrown = QStringLiteral("stored");
    } catch (const ConflictError &e) {
        if (e.kind() == ConflictError::Kind::Changed) {
            thrown = QStringLiteral("refused");
            QCOMPARE(e.message(), QStringLiteral("qryPlanering: the row with Id 1 was changed by another user since it "
                                                 "was read; nothing was stored"));
        } else if (e.kind() == ConflictError::Kind::Deleted) {
            thrown = QStringLiteral("deleted");
            QCOMPARE(e.message(), QStringLiteral("qryPlanering: the row with Id 1 was deleted by another user; nothing was stored"));
        }
        q->cancel();
    }
    QCOMPARE(thrown, outcome);
    QCOMPARE(row(path, 1), expected);

    if (outcome == QLatin1String("stored")) {
        // The set keeps what it stored.
        QCOMPARE(q->asString(QStringLiteral("Starttid")), QStringLiteral("2026-12-14 09:00:00"));
        QCOMPARE(q->asInteger(QStringLiteral("ResursId")), 2);
    } else {
        // Changed or deleted: nothing reported here, the program goes on, the
        // set still holds what it read.
        QVERIFY(m_sink->messages.isEmpty());
        QVERIFY(!Termination::requested());
        QCOMPARE(q->asString(QStringLiteral("Starttid")), QStringLiteral("2026-12-14 07:05:00"));
        QVERIFY(m_dm->FDConnection1->connected());
    }
}

void TestConditionalWrite::placementComparedAsStoredText()
{
    QFETCH(QString, kind);
    const QString path = makeDb();
    connect(kind, path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    // The same time of day in another spelling is another value as stored:
    // whoever wrote it, this program did not read it.
    QCOMPARE(DataFixture::exec(path, {"UPDATE Planering SET Starttid = '2026-12-14 07:05' WHERE Id = 1"}), QString());
    q->edit();
    q->setValue(QStringLiteral("ResursId"), 2);
    QVERIFY_THROWS_EXCEPTION(ConflictError, q->post());
    q->cancel();
    QCOMPARE(row(path, 1), QStringLiteral("2026-12-14 07:05|2026-12-14 08:10:00|1|Laserskärning"));
}

void TestConditionalWrite::secondPostBuildsOnWhatWasStored()
{
    QFETCH(QString, kind);
    const QString path = makeDb();
    connect(kind, path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    // Two presses in a row: the second compares with what the first stored.
    for (const QString &start : {QStringLiteral("2026-12-14 07:15:00"), QStringLiteral("2026-12-14 07:30:00")}) {
        q->edit();
        q->setValue(QStringLiteral("Starttid"), start);
        q->post();
    }
    QCOMPARE(row(path, 1), QStringLiteral("2026-12-14 07:30:00|2026-12-14 08:10:00|1|Laserskärning"));
    QVERIFY(m_sink->messages.isEmpty());
}

void TestConditionalWrite::updateByKeyOfRowNotRead()
{
    QFETCH(QString, kind);
    const QString path = makeDb();
    connect(kind, path);
    DataSet *q = m_dm->qryPlanering;
    q->open(); // unfinished orders only: row 2 (order 200, all reported) is not read
    QCOMPARE(q->findRow(QStringLiteral("Id"), 2), -1);
    const DataSet::FieldValues was{{"Starttid", "2026-12-15 09:00:00"}, {"Sluttid", "2026-12-15 11:00:00"}, {"ResursId", 2}};
    const DataSet::FieldValues moved{{"Starttid", "2026-12-16 09:00:00"}, {"Sluttid", "2026-12-16 11:00:00"}, {"ResursId", 1}};
    q->updateByKey(2, was, moved);
    QCOMPARE(row(path, 2), QStringLiteral("2026-12-16 09:00:00|2026-12-16 11:00:00|1|Balk"));
    // Written again over what is no longer there: refused, nothing stored.
    QVERIFY_THROWS_EXCEPTION(ConflictError, q->updateByKey(2, was, moved));
    QCOMPARE(row(path, 2), QStringLiteral("2026-12-16 09:00:00|2026-12-16 11:00:00|1|Balk"));
    QVERIFY(m_sink->messages.isEmpty());
    // A row the set holds keeps what was written by key.
    q->updateByKey(1, {{"Starttid", "2026-12-14 07:05:00"}, {"Sluttid", "2026-12-14 08:10:00"}, {"ResursId", 1}},
                   {{"Starttid", wallClock(QDate(2026, 12, 14), QTime(8, 0))}, {"Sluttid", "2026-12-14 09:05:00"}, {"ResursId", 2}});
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
    QCOMPARE(q->asString(QStringLiteral("Starttid")), QStringLiteral("2026-12-14 08:00:00"));
    QCOMPARE(q->asInteger(QStringLiteral("ResursId")), 2);
    // Gone: refused as a deletion, the program goes on.
    if (kind == QLatin1String("odbc") && !DataFixture::wineHostPath(path).isEmpty())
        QSKIP("Under Wine the ODBC connection reaches the host's SQLite library, and a row the test's own "
              "(Windows) SQLite library deletes stays visible to it: the two libraries' locks do not meet");
    QCOMPARE(DataFixture::exec(path, {"DELETE FROM Planering WHERE Id = 2"}), QString());
    ConflictError::Kind refused = ConflictError::Kind::Changed;
    try {
        q->updateByKey(2, moved, was);
    } catch (const ConflictError &e) {
        refused = e.kind();
    }
    QCOMPARE(refused, ConflictError::Kind::Deleted);
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
}

void TestConditionalWrite::updateByKeyOnClosedSet()
{
    QFETCH(QString, kind);
    const QString path = makeDb();
    connect(kind, path);
    DataSet *q = m_dm->qryPlanering;
    QVERIFY(!q->active());
    // No rows read: the values are still stored as their columns' types
    // store them (a date-time as its text, a whole number from text, a null).
    q->updateByKey(1, {{"Starttid", "2026-12-14 07:05:00"}, {"ResursId", 1}},
                   {{"Starttid", wallClock(QDate(2026, 12, 14), QTime(8, 0))}, {"ResursId", "2"}, {"Beteckning", QVariant()}});
    QCOMPARE(row(path, 1), QStringLiteral("2026-12-14 08:00:00|2026-12-14 08:10:00|2|"));
    QCOMPARE(DataFixture::scalar(path, QStringLiteral("SELECT typeof(ResursId) || typeof(Beteckning) FROM Planering WHERE Id = 1")),
             QStringLiteral("integernull"));
    QVERIFY(!q->active());
    QVERIFY(m_sink->messages.isEmpty());
}

void TestConditionalWrite::busyTimeoutConnectOption_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("options");
    QTest::newRow("default") << 5 << "QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000";
    QTest::newRow("no wait") << 0 << "QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=0";
    QTest::newRow("beyond what the client counts") << 3000000 << "QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2147483647";
}

void TestConditionalWrite::busyTimeoutConnectOption()
{
    QFETCH(int, seconds);
    QFETCH(QString, options);
    AppSettings settings;
    settings.busyTimeoutSeconds = seconds;
    const ConnectionTarget t = ConnectionTarget::fromParams({"DriverID=SQLite", "Database=plan.db"}, settings, "/prog");
    QCOMPARE(t.connectOptions, options);
}

namespace {
// Another program on the same file: takes the write lock, tells when it has
// it, and lets go after holdMs.
std::thread holdLock(const QString &path, int holdMs, std::promise<bool> &locked)
{
    const QByteArray file = path.toUtf8();
    return std::thread([file, holdMs, &locked] {
        sqlite3 *db = nullptr;
        const bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        locked.set_value(ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}
}

void TestConditionalWrite::lockHeldByAnotherProgram_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("stored");
    // BusyTimeout=1 in the installation's file.
    QTest::newRow("shorter than the wait") << 300 << true;
    QTest::newRow("longer than the wait") << 2500 << false;
}

void TestConditionalWrite::lockHeldByAnotherProgram()
{
    QFETCH(int, holdMs);
    QFETCH(bool, stored);
    {
        QFile ini(m_dir.filePath(AppSettings::fileName()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nBusyTimeout=1\n");
    }
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
    QCOMPARE(m_dm->settings().busyTimeoutSeconds, 1);
    const QString path = makeDb();
    connect(QStringLiteral("sqlite"), path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));

    std::promise<bool> locked;
    std::thread other = holdLock(path, holdMs, locked);
    struct Join
    {
        std::thread &t;
        ~Join()
        {
            if (t.joinable())
                t.join();
        }
    } join{other};
    QVERIFY(locked.get_future().get());

    q->edit();
    q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 07:15:00"));
    QElapsedTimer waited;
    waited.start();
    bool ok = true;
    try {
        q->post();
    } catch (const ConflictError &e) {
        ok = false;
        // The wait ran out: refused as someone else's doing, the client's own
        // text kept for the log; nothing reported here, the program goes on.
        QCOMPARE(e.kind(), ConflictError::Kind::Locked);
        QCOMPARE(e.message(), QStringLiteral("qryPlanering: the row with Id 1 is held by another user's lock; the wait of "
                                             "1 s ran out (database is locked); nothing was stored"));
        q->cancel();
    }
    const qint64 ms = waited.elapsed();
    QCOMPARE(ok, stored);
    QVERIFY(m_sink->messages.isEmpty());
    QVERIFY(!Termination::requested());
    if (stored)
        QVERIFY2(ms >= holdMs - 50, qPrintable(QString::number(ms))); // it waited for the lock to go
    else
        QVERIFY2(ms >= 900, qPrintable(QString::number(ms))); // it waited the second first
    other.join();
    QCOMPARE(DataFixture::scalar(path, "SELECT Starttid FROM Planering WHERE Id = 1"),
             stored ? QStringLiteral("2026-12-14 07:15:00") : QStringLiteral("2026-12-14 07:05:00"));
    if (!stored) {
        // Once the lock is gone the same connection stores the move.
        q->edit();
        q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 07:15:00"));
        q->post();
        QCOMPARE(DataFixture::scalar(path, "SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:15:00"));
    }
}

void TestConditionalWrite::databaseFileReplaced_data()
{
    QTest::addColumn<QString>("how");  // what happens to the file the connection file names
    QTest::addColumn<QString>("then"); // what the program does next
    for (const char *how : {"deleted", "replaced"}) {
        for (const char *then : {"write", "read"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(how), QLatin1String(then)))) << how << then;
    }
}

// The demo's file deleted (or written anew) while the program runs: a write
// or read must not go on silently in the file the connection still holds.
void TestConditionalWrite::databaseFileReplaced()
{
    QFETCH(QString, how);
    QFETCH(QString, then);
    const QString path = makeDb();
    connect(QStringLiteral("sqlite"), path);
    DataSet *q = m_dm->qryPlanering;
    q->open();
    QVERIFY(q->locate(QStringLiteral("Id"), 1));
#ifdef Q_OS_WIN
    // SQLite on Windows shares its open file for reading and writing, never
    // for deletion: while the connection holds it, it can be neither deleted
    // nor renamed over, and the program goes on with the file it opened.
    QVERIFY(!QFile::remove(path));
    if (how == QLatin1String("replaced"))
        QVERIFY(!DataFixture::renameOver(makeDb(), path));
    if (then == QLatin1String("write")) {
        q->edit();
        q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 07:15:00"));
        q->post();
        QCOMPARE(DataFixture::scalar(path, "SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:15:00"));
    } else {
        m_dm->qryVecka->open();
        QVERIFY(m_dm->qryVecka->active());
    }
    QVERIFY2(m_sink->messages.isEmpty(), qPrintable(m_sink->messages.join('\n')));
    QVERIFY(!Termination::requested());
    return;
#endif
    QVERIFY(QFile::remove(path));
    if (how == QLatin1String("replaced")) {
        const QString fresh = makeDb();
        QVERIFY(QFile::rename(fresh, path));
    }

    try {
        if (then == QLatin1String("write")) {
            q->edit();
            q->setValue(QStringLiteral("Starttid"), QStringLiteral("2026-12-14 07:15:00"));
            q->post();
        } else {
            m_dm->qryVecka->open();
        }
        QFAIL("no error");
    } catch (const DatabaseError &) {
    }
    // The connection's error path: its message, and the program ends.
    QCOMPARE(m_sink->messages,
             QStringList{QStringLiteral("TavikConnection-Exception:The database file %1 is no longer the file that was "
                                        "opened (it has been deleted or replaced)")
                             .arg(path)});
    QVERIFY(Termination::requested());
    if (how == QLatin1String("replaced"))
        QCOMPARE(DataFixture::scalar(path, "SELECT Starttid FROM Planering WHERE Id = 1"), QStringLiteral("2026-12-14 07:05:00"));
}

void TestConditionalWrite::sqlServerWriteWaitsBounded()
{
    // The statement a move sends to SQL Server (proven on the wire elsewhere):
    // the bound wait is set for this batch and put back to the server's
    // default (for ever) at its end, so reads on the connection stay unbounded.
    SqlTexts::ConditionalUpdate u;
    u.table = QStringLiteral("Planering");
    u.setColumns = QStringList{"Starttid", "ResursId"};
    u.keyColumn = QStringLiteral("Id");
    u.compareColumns = QStringList{"Starttid", "Sluttid"};
    u.nullColumns = QStringList{"ResursId"};
    const QStringList lines = SqlTexts::conditionalUpdateSqlServer(u, 7000).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("SET LOCK_TIMEOUT 7000;"));
    QCOMPARE(lines.at(1), QStringLiteral("UPDATE Planering SET Starttid = ?, ResursId = ? WHERE Id = ? AND Starttid = ? "
                                         "AND Sluttid = ? AND ResursId IS NULL;"));
    QCOMPARE(lines.at(2), QStringLiteral("SET LOCK_TIMEOUT -1;"));
    QCOMPARE(SqlTexts::conditionalUpdateSqlite(u) + QLatin1Char(';'), lines.at(1));
}

QTEST_MAIN(TestConditionalWrite)
#include "tst_conditionalwrite.moc"
