#pragma once

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#endif

// The operating system's own words for a failed open, as Qt reports them.
// Windows tells a missing file from a missing folder; POSIX has one code.
inline QString missingFileText()
{
#ifdef Q_OS_WIN
    return qt_error_string(ERROR_FILE_NOT_FOUND);
#else
    return qt_error_string(ENOENT);
#endif
}

inline QString missingFolderText()
{
#ifdef Q_OS_WIN
    return qt_error_string(ERROR_PATH_NOT_FOUND);
#else
    return qt_error_string(ENOENT);
#endif
}
