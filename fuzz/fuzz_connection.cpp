// A connection file's bytes through the whole road to the client: decoding,
// the parameter lookup, the ODBC connection string or SQLite URI, and the
// scrubbing of messages. No value may add an ODBC attribute or a URI
// parameter, and a scrubbed message never shows the password.
#include "AppSettings.h"
#include "ConnectionFile.h"
#include "ConnectionParams.h"
#include "ConnectionTarget.h"
#include "FuzzSupport.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>
#include <vector>

namespace {
using Attributes = std::vector<std::pair<QString, QString>>;

// An ODBC connection string as the ODBC grammar reads it: "keyword=value"
// separated by ";", a value in braces may hold ";" and writes "}" as "}}".
// With driverReading, a braced value is read as the FreeTDS 1.3 driver reads
// it: it ends at the first "}" followed by ";" or the end, and "}}" stays two
// characters.
bool parseOdbc(const QString &s, Attributes *out, bool driverReading = false)
{
    int i = 0;
    while (i < s.size()) {
        const int eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return false;
        const QString keyword = s.mid(i, eq - i);
        if (keyword.contains(QLatin1Char(';')))
            return false;
        i = eq + 1;
        QString value;
        if (i < s.size() && s[i] == QLatin1Char('{')) {
            ++i;
            for (;;) {
                if (i >= s.size())
                    return false;
                if (s[i] == QLatin1Char('}') && driverReading) {
                    if (i + 1 == s.size() || s[i + 1] == QLatin1Char(';')) {
                        ++i;
                        break;
                    }
                    value += s[i++];
                    continue;
                }
                if (s[i] == QLatin1Char('}')) {
                    if (i + 1 < s.size() && s[i + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            if (i < s.size() && s[i] != QLatin1Char(';'))
                return false;
        } else {
            const int end = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? int(s.size()) : end;
        }
        out->emplace_back(keyword, value);
        ++i; // the ";"
    }
    return true;
}

// The first entry of a name, read literally.
QString referenceValue(const QStringList &params, const QString &name)
{
    for (const QString &e : params) {
        const int eq = e.indexOf(QLatin1Char('='));
        if (eq >= 0 && e.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return ConnectionParams::trimmed(e.mid(eq + 1));
    }
    return QString();
}

bool isYes(const QString &v)
{
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

// The attributes the values of params must give, nothing more.
Attributes expectedAttributes(const QStringList &params, const AppSettings &settings, bool sqlServer)
{
    auto v = [&](const char *name) { return referenceValue(params, QLatin1String(name)); };
    Attributes a;
    auto addIfSet = [&](const char *keyword, const QString &value) {
        if (!value.isEmpty())
            a.emplace_back(QLatin1String(keyword), value);
    };
    // A name with ".dsn" is chosen after connecting, never in the string.
    auto addDatabase = [&](const QString &value) {
        if (!value.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
            addIfSet("DATABASE", value);
    };
    if (sqlServer) {
        a.emplace_back(QStringLiteral("DRIVER"), settings.sqlServerOdbcDriver);
        a.emplace_back(QStringLiteral("SERVER"), v("Server"));
        addDatabase(v("Database"));
        // The login goes where Qt appends it, checked apart.
        if (isYes(v("OSAuthent")))
            a.emplace_back(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
        addIfSet("APP", v("ApplicationName"));
        addIfSet("WSID", v("Workstation"));
        if (ConnectionParams::contains(params, QStringLiteral("MARS")))
            a.emplace_back(QStringLiteral("MARS_Connection"), isYes(v("MARS")) ? QStringLiteral("Yes")
                                                                                : QStringLiteral("No"));
        a.emplace_back(QStringLiteral("TDS_Version"), QStringLiteral("7.4"));
    } else {
        if (!v("Datasource").isEmpty() || v("ODBCDriver").isEmpty())
            a.emplace_back(QStringLiteral("DSN"), v("Datasource"));
        else
            a.emplace_back(QStringLiteral("DRIVER"), v("ODBCDriver"));
        addDatabase(v("Database"));
    }
    return a;
}

void checkOdbc(const ConnectionTarget &t, const QStringList &params, const AppSettings &settings)
{
    const QString driverId = referenceValue(params, QStringLiteral("DriverID"));
    const bool sqlServer = driverId.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0
                           || driverId == QLatin1String("1");
    Attributes got;
    if (!parseOdbc(t.connectionString, &got))
        fuzzFail("connection string does not parse", t.connectionString);
    // Qt appends ";UID=<user>;PWD=<password>" itself: each must read back
    // as exactly the value given, and add nothing.
    const bool osLogin = sqlServer && isYes(referenceValue(params, QStringLiteral("OSAuthent")));
    if (!osLogin) {
        QString tail;
        if (!t.userName.isEmpty())
            tail += QLatin1String("UID=") + t.userName;
        if (!t.password.isEmpty()) {
            if (!tail.isEmpty() && !tail.endsWith(QLatin1Char(';')))
                tail += QLatin1Char(';');
            tail += QLatin1String("PWD=") + t.password;
        }
        Attributes login;
        if (!parseOdbc(tail, &login, true))
            fuzzFail("login does not parse", tail);
        Attributes expectedLogin;
        const QString user = referenceValue(params, QStringLiteral("User_Name"));
        const QString password = referenceValue(params, QStringLiteral("Password"));
        if (!user.isEmpty())
            expectedLogin.emplace_back(QStringLiteral("UID"), user);
        if (!password.isEmpty())
            expectedLogin.emplace_back(QStringLiteral("PWD"), password);
        if (login != expectedLogin)
            fuzzFail("a login value changed the attributes", tail);
    }
    const Attributes expected = expectedAttributes(params, settings, sqlServer);
    if (got != expected) {
        QString e;
        for (const auto &[k, v] : expected)
            e += k + QLatin1Char('=') + v + QLatin1String(" | ");
        fuzzFail("a value changed the attributes", t.connectionString, e);
    }
}

void checkSqlite(const ConnectionTarget &t)
{
    const QUrl url(t.databaseName, QUrl::StrictMode);
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.scheme() == QLatin1String("file"));
    if (url.query() != QLatin1String("mode=rw") || !url.fragment().isNull())
        fuzzFail("a file name changed the URI parameters", t.databaseName);
    if (url.toLocalFile() != t.sqliteFile)
        fuzzFail("the URI names another file", t.databaseName, t.sqliteFile);
}

// Messages the way a driver might word them around what it was given; the
// surrounding words come from the input too.
void checkScrub(const ConnectionTarget &t, const QString &password, const QString &words)
{
    // A password made of the placeholders' characters cannot be told apart
    // from them.
    if (password.isEmpty() || password.contains(QLatin1Char('*')) || password.contains(QChar(1)))
        return;
    const QString half1 = words.left(words.size() / 2);
    const QString half2 = words.mid(words.size() / 2);
    struct Message
    {
        QString before, secret, after;
    };
    // A password the driver cannot carry is refused before connecting; a
    // message may still quote it braced.
    QString encoded;
    if (!ConnectionTarget::odbcValue(password, &encoded))
        encoded = QLatin1Char('{') + password + QLatin1Char('}');
    std::vector<Message> messages{
        {half1 + QLatin1Char(' '), t.connectionString, QLatin1Char(' ') + half2},
        {half1 + QLatin1String(";PWD="), encoded, QLatin1Char(';') + half2},
        {half1 + QLatin1String(" Password="), encoded, QLatin1Char(';') + half2},
    };
    if (password.size() >= 4)
        messages.push_back({half1 + QLatin1String(" '"), password, QLatin1String("' ") + half2});
    static const QRegularExpression placeholders(QStringLiteral("<connection string>|\\*\\*\\*\\*"));
    for (const Message &m : messages) {
        // Words that hold the password themselves leak nothing.
        if ((m.before + QChar(1) + m.after).contains(password))
            continue;
        const QString text = m.before + m.secret + m.after;
        const QString scrubbed = t.scrub(text);
        // What is left of the message between the placeholders.
        for (const QString &part : scrubbed.split(placeholders)) {
            if (part.contains(password))
                fuzzFail("scrubbed message shows the password", text, scrubbed);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList params = ConnectionFile::decode(bytes);
    for (const QString &e : params)
        FUZZ_CHECK(!e.contains(QLatin1Char('\n')) && !e.contains(QLatin1Char('\r')) && !e.contains(QChar(0)));

    for (const char *name : {"DriverID", "Server", "Database", "User_Name", "Password", "OSAuthent", "MARS",
                             "ODBCAdvanced", "Datasource", "ODBCDriver", "LoginTimeout"}) {
        const QString n = QLatin1String(name);
        if (ConnectionParams::value(params, n) != referenceValue(params, n))
            fuzzFail("parameter lookup", n, ConnectionParams::value(params, n));
    }

    const AppSettings settings;
    const ConnectionTarget t = ConnectionTarget::fromParams(params, settings, QStringLiteral("/opt/zurivedur2"));

    // ODBCAdvanced is appended as it stands by design: judge the values
    // without it, it may add what it likes.
    QStringList plain;
    for (const QString &e : params) {
        if (ConnectionParams::entryName(e).compare(QLatin1String("ODBCAdvanced"), Qt::CaseInsensitive) != 0)
            plain << e;
    }
    const ConnectionTarget p = ConnectionTarget::fromParams(plain, settings, QStringLiteral("/opt/zurivedur2"));
    if (p.isValid() && p.qtDriver == QLatin1String("QODBC"))
        checkOdbc(p, plain, settings);
    if (t.isValid() && t.qtDriver == QLatin1String("QSQLITE"))
        checkSqlite(t);

    if (t.isValid() && t.qtDriver == QLatin1String("QODBC")) {
        const QString password = referenceValue(params, QStringLiteral("Password"));
        const QString words = referenceValue(params, QStringLiteral("Workstation"));
        checkScrub(t, password, words);
    }
    return 0;
}
