// The profile choice from any command line and connection file, and the list
// it chooses on its way to a connection target. Input: one flag byte, then the
// arguments separated by line breaks, then after a NUL the connection file.
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionParams.h"
#include "data/ConnectionProfile.h"
#include "data/ConnectionTarget.h"
#include "fuzz/FuzzSupport.h"

#include <QRegularExpression>

namespace {
class MemoryFile : public ConnectionFile
{
public:
    MemoryFile(QByteArray bytes, bool present) : m_bytes(std::move(bytes)), m_present(present) {}
    bool exists(const QString &) const override { return m_present; }
    QByteArray readAll(const QString &path) const override
    {
        if (!m_present)
            throw AppError(openErrorText(path, QStringLiteral("No such file or directory")));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    bool m_present;
};

QString switchValue(const QStringList &args, const char *sw)
{
    QString v;
    for (const QString &a : args) {
        if (a.left(2).compare(QLatin1String(sw), Qt::CaseInsensitive) == 0)
            v = a.mid(2, ConnectionProfile::maxSwitchValue);
    }
    return ConnectionParams::trimmed(v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool present = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const int nul = rest.indexOf('\0');
    const QString argText = QString::fromUtf8(nul < 0 ? rest : rest.left(nul));
    const QByteArray file = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    const QStringList args = argText.isEmpty() ? QStringList() : argText.split(QLatin1Char('\n'));

    AppSettings settings;
    settings.customerServer = QStringLiteral("kundserver\\SQLEXPRESS");
    settings.customerUser = QStringLiteral("planerare");
    settings.customerPassword = QStringLiteral("hemligt");
    const QStringList builtIn = ConnectionProfile::builtInParams(settings);
    const MemoryFile files(file, present);
    const ConnectionProfile p = ConnectionProfile::choose(args, QStringLiteral("/opt/zurivedur2"), files, settings, builtIn);

    // Only a missing default file asks to end, and says so.
    FUZZ_CHECK(p.terminationRequested == (args.isEmpty() && !present));
    FUZZ_CHECK(p.messages.isEmpty() == !p.terminationRequested);
    FUZZ_CHECK(!p.hasFileError() || p.params.isEmpty());

    if (args.size() >= 2) {
        // Switch values are cut to their length and the last of a kind counts.
        for (const char *sw : {"/D", "/U"}) {
            const QString name = QLatin1String(sw[1] == 'D' ? "Database" : "User_Name");
            const QString given = switchValue(args, sw);
            if (!given.isEmpty() && ConnectionParams::value(p.params, name) != given)
                fuzzFail("switch value", given, ConnectionParams::value(p.params, name));
        }
        FUZZ_CHECK(p.loginPrompt == !args.filter(QRegularExpression(QStringLiteral("^/[lL]"))).isEmpty());
    }

    const ConnectionTarget t = ConnectionTarget::fromParams(p.params, settings, QStringLiteral("/opt/zurivedur2"));
    if (t.isValid())
        FUZZ_CHECK(t.qtDriver == QLatin1String("QODBC") || t.qtDriver == QLatin1String("QSQLITE"));
    return 0;
}
