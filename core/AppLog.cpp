/*
 * Keeps the program's log file and strips secrets from text before it is written. write() sends
 * its text through scrub(), cuts it, indents its continuation lines, stamps it and flushes it to
 * disk. A null g_file means "no log": a failed open, write or rotation resets it, and later writes
 * return at once until open() is called again. One mutex covers the file, its path and the
 * secrets; it is recursive because open() calls close() and write() calls scrub() with it held.
 * Secrets are independent of the file and survive close().
 */
#include "core/AppLog.h"
#include "core/funclib.h"

#include <QMutex>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct Secret
{
    QString text;
    QString replacement;
};

std::unique_ptr<QFile> g_file;
QString g_path;
// Distinct, non-empty texts, ordered longest first by addSecret(); scrub() relies on that order.
std::vector<Secret> g_secrets;
// The log is written from the fetching thread too (its connection opening).
QRecursiveMutex g_mutex;

// Needs a non-null g_file and the mutex held. The file is closed first because Windows will not
// rename an open one, and the older copy is removed because QFile::rename does not overwrite.
// g_file keeps its own name, so opening it again starts a new file at g_path. On false the file is
// left closed and the caller must drop it.
bool rotate()
{
    g_file->close();
    const QString old = g_path + QStringLiteral(".1");
    QFile::remove(old);
    if (!QFile::rename(g_path, old))
        return false;
    return g_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void drop()
{
    g_file.reset();
}
}

QString AppLog::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("zurivedur2.log"));
}

bool AppLog::open(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    close();
    g_path = path;
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    g_file = std::make_unique<QFile>(path);
    if (!g_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        drop();
        return false;
    }
    // A log left full by an earlier run is rotated here, before the first new entry.
    if (g_file->size() >= rotateSize && !rotate()) {
        drop();
        return false;
    }
    return true;
}

void AppLog::close()
{
    QMutexLocker lock(&g_mutex);
    drop();
    g_path.clear();
}

bool AppLog::isOpen()
{
    return g_file != nullptr;
}

QString AppLog::path()
{
    return g_path;
}

QString AppLog::scrub(const QString &text)
{
    QMutexLocker lock(&g_mutex);
    QString out = text;
    for (const Secret &s : g_secrets) {
        if (s.text.size() >= 4)
            out.replace(s.text, s.replacement);
    }
    // An unpaired surrogate would keep the attribute rule from matching.
    out = validUtf16Text(out);
    // The value is either a braced one, in which "}}" stands for a brace, or whatever runs up to a
    // semicolon or white space. So "PWD={a;b}}c};" is hidden as far as the closing brace, not just
    // to the first semicolon.
    static const QRegularExpression attr(
        QStringLiteral("\\b(PWD|Password)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(attr, QStringLiteral("\\1\\2****"));
    return out;
}

void AppLog::write(const QString &text)
{
    QMutexLocker lock(&g_mutex);
    if (!g_file)
        return;
    // Hiding comes before cutting: a secret split by the cut would no longer match and its first
    // part would be written.
    QString body = elided(scrub(text), maxEntryLength);
    // The pair goes first; otherwise "\r\n" would become two line feeds and leave an empty
    // continuation line.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                         + QStringLiteral("  ") + body + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // Flushing each entry brings a full disk to light here rather than at some later write.
    if (g_file->write(bytes) != bytes.size() || !g_file->flush()) {
        drop();
        return;
    }
    if (g_file->size() >= rotateSize && !rotate())
        drop();
}

void AppLog::addSecret(const QString &secret, const QString &replacement)
{
    QMutexLocker lock(&g_mutex);
    if (secret.isEmpty())
        return;
    // A text already registered keeps its first replacement.
    for (const Secret &s : g_secrets) {
        if (s.text == secret)
            return;
    }
    g_secrets.push_back({secret, replacement});
    // The longest first, so a connection string goes as a whole before the
    // password inside it.
    std::stable_sort(g_secrets.begin(), g_secrets.end(),
                     [](const Secret &a, const Secret &b) { return a.text.size() > b.text.size(); });
}

void AppLog::clearSecrets()
{
    QMutexLocker lock(&g_mutex);
    g_secrets.clear();
}
