/*
 * Creates a folder and its missing parents with mode 0700, then sets the folder itself to 0700
 * when its permission bits differ; parents that already existed keep their modes.
 */
#include "config/PrivateFolder.h"

#include <cerrno>

#include <sys/stat.h>

namespace {
constexpr mode_t kFolderMode = 0700;

bool makeMissingFolders(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeMissingFolders(path.first(slash)))
        return false;
    // EEXIST counts as success, because another process may make the same folder between the stat
    // and the mkdir.
    return ::mkdir(path.constData(), kFolderMode) == 0 || errno == EEXIST;
}
} // namespace

bool makePrivateFolder(const QByteArray& path)
{
    if (!makeMissingFolders(path))
        return false;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    return (info.st_mode & 0777) == kFolderMode || ::chmod(path.constData(), kFolderMode) == 0;
}
