// A connection file's bytes through the whole road to the client: decoding,
// the parameter lookup, the ODBC connection string or SQLite URI, and the
// scrubbing of messages. No value may add or change an ODBC attribute, as
// either the driver manager or the driver reads the string, nor a URI
// parameter, and a scrubbed message never shows the password.
#include "core/AppSettings.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionParams.h"
#include "data/ConnectionTarget.h"
#include "fuzz/FuzzSupport.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
using Attributes = std::vector<std::pair<QString, QString>>;

// The two readers of the string Qt hands over (with its terminating NUL).
//
// unixODBC 2.3's driver manager, which picks the driver library: before a
// keyword it skips blanks and ";", the keyword runs to "=", a braced value
// runs to the first "}" that is not doubled and "}}" in it is one "}", any
// other value runs to ";"; it reads up to the NUL, and a keyword given again
// (in any case) replaces the earlier value in place.
Attributes readDriverManager(const QString &sent)
{
    const QString s = sent.left(sent.indexOf(QChar(0)));
    Attributes out;
    int i = 0;
    for (;;) {
        while (i < s.size() && (s[i].isSpace() || s[i] == QLatin1Char(';')))
            ++i;
        const int eq = s.indexOf(QLatin1Char('='), i);
        if (i >= s.size() || eq < 0)
            break;
        const QString keyword = s.mid(i, eq - i);
        i = eq + 1;
        QString value;
        if (i < s.size() && s[i] == QLatin1Char('{')) {
            ++i;
            while (i < s.size() && (s[i] != QLatin1Char('}') || (i + 1 < s.size() && s[i + 1] == QLatin1Char('}')))) {
                value += s[i];
                i += s[i] == QLatin1Char('}') ? 2 : 1;
            }
            if (i < s.size())
                ++i; // the closing "}"
        } else {
            const int end = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? int(s.size()) : end;
        }
        auto same = std::find_if(out.begin(), out.end(), [&](const auto &a) {
            return a.first.compare(keyword, Qt::CaseInsensitive) == 0;
        });
        if (same != out.end())
            same->second = value;
        else
            out.emplace_back(keyword, value);
    }
    return out;
}

// The FreeTDS 1.3 ODBC driver, which reads every other attribute: it skips
// ";" and then blanks before a keyword, the keyword runs to "=", a braced
// value runs to the first "}" directly followed by ";" (or to the end, that
// "}" included) and keeps "}}" as two characters, any other value runs to
// ";" or to the end, the terminating NUL included. It stops at a NUL where a
// keyword would start.
Attributes readFreeTds13(const QString &s)
{
    Attributes out;
    const int n = int(s.size());
    int i = 0;
    while (i < n && s[i] != QChar(0)) {
        while (i < n && s[i] == QLatin1Char(';'))
            ++i;
        const int eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        while (i < eq && s[i] == QLatin1Char(' '))
            ++i;
        const QString keyword = s.mid(i, eq - i);
        i = eq + 1;
        int end = -1;
        if (i < n && s[i] == QLatin1Char('{')) {
            ++i;
            for (int j = i; j < n; ++j) {
                if (s[j] == QLatin1Char('}') && j + 1 < n && s[j + 1] == QLatin1Char(';')) {
                    end = j;
                    break;
                }
            }
        } else {
            end = s.indexOf(QLatin1Char(';'), i);
        }
        if (end < 0)
            end = n;
        out.emplace_back(keyword, s.mid(i, end - i));
        i = end;
        if (i >= n)
            break;
        if (s[i] == QLatin1Char('}'))
            ++i;
        ++i;
    }
    return out;
}

// What Qt's ODBC driver hands to SQLDriverConnect for a database name and a
// login.
QString qtSends(const ConnectionTarget &t)
{
    const QString &db = t.databaseName;
    QString s;
    if (db.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        s = QLatin1String("FILEDSN=") + db;
    else if (db.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
             || db.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        s = db;
    else
        s = QLatin1String("DSN=") + db;
    if (!t.userName.isEmpty())
        s += QLatin1String(";UID=") + t.userName;
    if (!t.password.isEmpty())
        s += QLatin1String(";PWD=") + t.password;
    return s + QChar(0);
}

QString shown(const Attributes &attributes)
{
    QString e;
    for (const auto &[k, v] : attributes)
        e += k + QLatin1Char('=') + v + QLatin1String(" | ");
    return e;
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
    Attributes expected = expectedAttributes(params, settings, sqlServer);
    // Qt appends ";UID=<user>;PWD=<password>" itself.
    const bool osLogin = sqlServer && isYes(referenceValue(params, QStringLiteral("OSAuthent")));
    if (!osLogin) {
        const QString user = referenceValue(params, QStringLiteral("User_Name"));
        const QString password = referenceValue(params, QStringLiteral("Password"));
        if (!user.isEmpty())
            expected.emplace_back(QStringLiteral("UID"), user);
        if (!password.isEmpty())
            expected.emplace_back(QStringLiteral("PWD"), password);
    }
    const QString sent = qtSends(t);
    const Attributes manager = readDriverManager(sent);
    if (manager != expected)
        fuzzFail("the driver manager reads other attributes", sent, shown(manager) + QLatin1String(" vs ") + shown(expected));
    const Attributes driver = readFreeTds13(sent);
    if (driver != expected)
        fuzzFail("the driver reads other attributes", sent, shown(driver) + QLatin1String(" vs ") + shown(expected));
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
