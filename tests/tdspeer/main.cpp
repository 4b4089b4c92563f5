// tdspeer: the TDS test peer as a program, to point the plan board at by hand.
#include "tests/tdspeer/TdsPeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

// Returns 2 for a wrong command line, 1 when the peer cannot start, and otherwise the event loop's
// exit code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A TDS 7.4 test peer on 127.0.0.1 serving a SQLite database written to the plan board's contract."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("the SQLite file (e.g. the demo database)"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (default 14330)"), QStringLiteral("port"), QStringLiteral("14330"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("login name (default planner)"), QStringLiteral("name"), QStringLiteral("planner"));
    // Has no default value, so the isSet check below can tell a missing password from a given one.
    QCommandLineOption password(QStringLiteral("password"), QStringLiteral("the password the login needs (required)"), QStringLiteral("text"));
    QCommandLineOption noMars(QStringLiteral("no-mars"), QStringLiteral("answer MARS off even when the client asks for it"));
    QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("stop after this many minutes (default 60)"), QStringLiteral("n"), QStringLiteral("60"));
    QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("do not print the requests"));
    QCommandLineOption update(QStringLiteral("update"),
                              QStringLiteral("how an UPDATE of Planering is answered: run (default), lock-timeout "
                                             "(error 1222) or stall (no answer ever again on that connection)"),
                              QStringLiteral("answer"), QStringLiteral("run"));
    parser.addOptions({port, user, password, noMars, minutes, quiet, update});
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that parsed.
    parser.process(app);
    const QString answer = parser.value(update);
    // The answer is checked here because the mapping to UpdateMode further down turns any other
    // text into Run.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(password)
        || (answer != QLatin1String("run") && answer != QLatin1String("lock-timeout") && answer != QLatin1String("stall"))) {
        std::fprintf(stderr, "usage: tdspeer --password <text> [--port N] [--user name] [--no-mars] "
                             "[--update run|lock-timeout|stall] <database.db>\n");
        return 2;
    }

    TdsPeer::Options o;
    o.databasePath = parser.positionalArguments().first();
    // Text that is not a number converts to 0, which asks for any free port.
    o.port = quint16(parser.value(port).toUInt());
    o.user = parser.value(user);
    o.password = parser.value(password);
    o.offerMars = !parser.isSet(noMars);
    // At least one minute, so 0, a negative number or text that is not a number gives 60000 ms;
    // the default of 60 gives 3600000 ms.
    o.lifetimeMs = qMax(1, parser.value(minutes).toInt()) * 60 * 1000;
    o.echo = !parser.isSet(quiet);
    o.updateMode = answer == QLatin1String("stall")          ? TdsPeer::UpdateMode::Stall
                   : answer == QLatin1String("lock-timeout") ? TdsPeer::UpdateMode::LockTimeout
                                                             : TdsPeer::UpdateMode::Run;
    TdsPeer peer(o);
    QString error;
    if (!peer.start(&error)) {
        std::fprintf(stderr, "tdspeer: %s\n", qPrintable(error));
        return 1;
    }
    // Prints the port the peer reports rather than the one asked for, since with --port 0 the
    // number is known only after start().
    std::printf("tdspeer: listening on 127.0.0.1:%u for %s, database %s\n", unsigned(peer.port()),
                qPrintable(o.user), qPrintable(o.databasePath));
    // When stdout is a pipe or a file it is usually buffered in blocks, so without the flush a
    // script waiting for this line might not see it while the event loop runs.
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    // The peer stops serving by itself after the same time; this timer ends the process as well,
    // which would otherwise stay in the event loop.
    QTimer::singleShot(o.lifetimeMs, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    // Reached once the event loop has ended, by the timer or a signal, so the peer is stopped
    // while app still exists.
    peer.stop();
    return rc;
}
