#pragma once
// The permission bits of what stands at path (a link itself, not what it points to);
// -1 when nothing does.
#include <QFile>
#include <QString>

#include <sys/stat.h>

inline int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
