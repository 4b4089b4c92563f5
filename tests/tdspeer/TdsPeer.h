#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// A TDS 7.4 test peer on 127.0.0.1: it answers what FreeTDS and Qt's ODBC
// driver send for the plan board's statements, from a SQLite database written
// to the board's database contract. It speaks plain TDS and, when the client
// asks for MARS, SMP framing. It never encrypts.
//
// It recognises the board's SQL Server statement texts and runs their SQLite
// equivalents; procedures run from the bodies kept in the table
// StoredProcedures; other statements (the UPDATE of a move, probes) run as
// they are. Every request is logged with its text and parameters.
namespace TdsPeerTypes {

struct Param
{
    QString name;     // "@P1", "@handle", "" for an unnamed one
    QString type;     // SQL Server type as sent: "int", "bit", "datetime2(7)", "varchar(6)", ...
    QVariant value;   // null QVariant for a NULL; date-times as QDateTime (UTC carrier)
    bool output = false;
};

struct Request
{
    int connection = 0;  // 1, 2, ... in the order of accepted connections
    int message = 0;     // the client message it arrived in (one round trip)
    int session = 0;     // SMP session id, 0 without MARS
    bool smp = false;    // arrived in SMP (MARS) frames
    QString kind;        // "batch", "rpc", "attention", "transaction"
    QString procedure;   // rpc: "sp_prepexec", "sp_execute", ..., or a name
    QString text;        // the statement text (batch text, @stmt, or the prepared statement run)
    QString declaration; // @params of sp_prepexec / sp_prepare / sp_executesql
    QVector<Param> params; // values of the statement's own parameters (@P1, ...)
    QVector<Param> rpcParams; // every parameter of the RPC as sent
    int rowCount = -1;   // rows returned or changed, -1 when nothing ran
    QString error;       // the error text sent back, if any
};

struct Login
{
    int connection = 0;
    QString user, password, database, application, workstation, server, library;
    quint32 tdsVersion = 0;
    bool marsAsked = false;
    bool accepted = false;
};
}

class TdsPeer
{
public:
    enum class LoginMode {
        Answer,             // a normal server
        CloseAfterPrelogin, // hangs up once the login arrives
        Silent              // accepts and never answers
    };
    // How a statement that updates Planering is answered.
    enum class UpdateMode {
        Run,         // it runs on the SQLite file
        LockTimeout, // another session holds the row past the lock wait: error 1222, nothing changed
        Stall        // the server stops answering that connection for good, cancels included
    };
    struct Options
    {
        QString databasePath;           // the SQLite file behind the peer
        QString user = QStringLiteral("planner");
        QString password;               // the one password accepted for user
        QString serverName = QStringLiteral("TDSPEER");
        bool offerMars = true;          // answer MARS on when asked
        LoginMode loginMode = LoginMode::Answer;
        UpdateMode updateMode = UpdateMode::Run;
        // Row counts of a trigger on Planering: an UPDATE of Planering then
        // reports this count (DONEINPROC) before its own (0: no trigger).
        int triggerRowCount = 0;
        // The peer ends every connection and stops listening after this long,
        // so a client that waits for it cannot wait forever.
        int lifetimeMs = 120000;
        quint16 port = 0;               // 0: any free port
        bool echo = false;              // print every request to stdout
    };

    explicit TdsPeer(Options options);
    ~TdsPeer();
    TdsPeer(const TdsPeer &) = delete;
    TdsPeer &operator=(const TdsPeer &) = delete;

    // Starts listening on 127.0.0.1 in a thread of its own; false and *error
    // when the port cannot be taken or the database cannot be opened.
    bool start(QString *error = nullptr);
    void stop();
    quint16 port() const;

    QVector<TdsPeerTypes::Request> requests() const;
    QVector<TdsPeerTypes::Login> logins() const;
    // Client messages answered since the last clearLog() (logins and
    // pre-logins not counted): the round trips the program caused.
    int roundTrips() const;
    void clearLog();
    // Bytes the connection sent to the peer, and the peer to it, since the
    // last clearLog() (TDS packets, MARS frames included).
    qint64 bytesReceived(int connection) const;
    qint64 bytesSent(int connection) const;

    // Statement texts of the logged requests that ran a statement, in order.
    QStringList statements() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
