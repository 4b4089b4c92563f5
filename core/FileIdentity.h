#pragma once

#include <QString>
#include <QtGlobal>

// Which file a path leads to, as the operating system tells files apart
// (device and inode on Linux, volume and file index on Windows): a file
// deleted and written again under the same name is another file. Invalid
// when the path leads to no file that can be examined.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 file = 0;
    bool valid = false;

    bool operator==(const FileIdentity &o) const
    {
        return valid == o.valid && (!valid || (volume == o.volume && file == o.file));
    }
    bool operator!=(const FileIdentity &o) const { return !(*this == o); }

    // Follows links, as opening the path does.
    static FileIdentity of(const QString &path);
};
