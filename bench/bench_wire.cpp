// What an idle plan window asks of a SQL Server, over the TDS test peer: for
// a minute (or --seconds N) with the change check every 3 s (or --check N),
// the requests per kind, the round trips and the bytes of one check.
//
//   bench_wire [--db <file>] [--seconds N] [--check N]
//
// --db names a SQLite file behind the peer (the demo around the data day is
// generated there when missing; without it, into the temporary folder).
#include "bench/BenchSupport.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "data/BackgroundFetch.h"
#include "data/ChangeCheck.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/fPlanner.h"
#include "tests/tdspeer/TdsPeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {
void runFor(qint64 ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int seconds = BenchSupport::argument(argc, argv, "seconds").isEmpty()
        ? 60 : BenchSupport::argument(argc, argv, "seconds").toInt();
    const int check = BenchSupport::argument(argc, argv, "check").isEmpty()
        ? 3 : BenchSupport::argument(argc, argv, "check").toInt();

    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("zurivedur2-bench-XXXXXX")));
    QString db = BenchSupport::argument(argc, argv, "db");
    if (db.isEmpty())
        db = folder.filePath(QStringLiteral("demo.db"));
    if (!QFileInfo::exists(db)) {
        DemoDb::Options o;
        o.today = BenchSupport::dataDay();
        DemoDb::createDemoFile(db, o);
    }
    Clock::setFixed(wallClock(BenchSupport::dataDay().addDays(2), QTime(10, 0)));

    TdsPeer::Options po;
    po.databasePath = db;
    po.password = QStringLiteral("bench-only");
    po.lifetimeMs = (seconds + 60) * 1000;
    TdsPeer peer(po);
    QString failure;
    if (!peer.start(&failure)) {
        std::fprintf(stderr, "the peer did not start: %s\n", qPrintable(failure));
        return 1;
    }
    QFile ini(folder.filePath(AppSettings::fileName()));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Database]\nChangeCheck=%1\n").arg(check).toUtf8());
    ini.close();

    Tdm dm(QStringList(), folder.path());
    dm.FDConnection1->Params = {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=127.0.0.1"),
                                QStringLiteral("Database=Tavik"), QStringLiteral("OSAuthent=No"),
                                QStringLiteral("User_Name=planner"), QStringLiteral("Password=") + po.password,
                                QStringLiteral("MARS=yes"), QStringLiteral("LoginTimeout=5"),
                                QStringLiteral("ODBCAdvanced=PORT=%1").arg(peer.port())};
    dm.FDConnection1->open();
    TfrmPlanner window;
    window.resize(1600, 1000);
    window.show();
    window.RadioButton3Click();
    runFor(20000, [&] { return window.backgroundFetch() && window.backgroundFetch()->idle(); });
    ChangeCheck *cc = window.changeCheck();
    // The window's connection logs in first, the fetch's at the first read.
    const int fetch = peer.logins().size() >= 2 ? peer.logins().at(1).connection : 2;

    // Bytes of one check: checks alone, no read between them.
    if (cc) {
        runFor(10000, [&] { return cc->answers() >= 1 && !cc->asking(); });
        peer.clearLog();
        const int before = cc->answers();
        runFor(30000, [&] { return cc->answers() >= before + 5 && !cc->asking(); });
        const int checks = cc->answers() - before;
        std::printf("one check: %.0f bytes to the server, %.0f bytes back, %.1f round trips (%d checks)\n",
                    double(peer.bytesReceived(fetch)) / std::max(1, checks),
                    double(peer.bytesSent(fetch)) / std::max(1, checks), double(peer.roundTrips()) / std::max(1, checks),
                    checks);
    }

    // An idle minute: what was asked, per kind.
    peer.clearLog();
    runFor(qint64(seconds) * 1000);
    int checks = 0, plans = 0, other = 0;
    for (const TdsPeerTypes::Request &r : peer.requests()) {
        if (r.text.isEmpty())
            continue;
        const QString t = r.text.simplified();
        if (t.startsWith(QLatin1String("with Urval as (")))
            ++checks;
        else if (t.startsWith(QLatin1String("with Urval (Id) as (")))
            ++plans;
        else
            ++other;
    }
    std::printf("idle %d s, check every %d s: %d checks, %d reads of the plan, %d other statements, %d round trips\n",
                seconds, check, checks, plans, other, peer.roundTrips());
    return 0;
}
