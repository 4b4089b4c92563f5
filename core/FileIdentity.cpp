#include "core/FileIdentity.h"

#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

FileIdentity FileIdentity::of(const QString &path)
{
    FileIdentity id;
    if (path.isEmpty())
        return id;
#if defined(Q_OS_UNIX)
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.volume = quint64(st.st_dev);
    id.file = quint64(st.st_ino);
    id.valid = true;
#elif defined(Q_OS_WIN)
    // No access rights asked for: only the file's own numbers are read, and
    // sharing everything keeps it from getting in the way of the database.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return id;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return id;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.valid = true;
#else
    // No file numbers here: the file's birth tells a new file under the old
    // name where the platform keeps one, its existence at least.
    const QFileInfo info(path);
    if (!info.exists())
        return id;
    const QDateTime born = info.birthTime();
    id.file = born.isValid() ? quint64(born.toMSecsSinceEpoch()) : 1;
    id.valid = true;
#endif
    return id;
}
