/*
 * Locates the copies' socket folders and vets folders and sockets before use. folderFor() picks
 * the runtime folder when XDG_RUNTIME_DIR is absolute, and the state folder otherwise;
 * searchedFolders() adds the state folder after this copy's own when the two differ. entries()
 * lists the names that are process IDs, and folderProblem() and socketProblem() use lstat, so a
 * symbolic link is judged as a link and not followed.
 */
#include "control/ControlFolder.h"

#include "config/XdgBaseDirs.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kOthersBits = 0077;

// Ten digits at most keeps the value well inside qint64; e.g. "123" passes, while "0123" and "12a"
// do not.
bool onlyDigits(const QString& name)
{
    // No leading zero: one process, one name.
    return !name.isEmpty() && name.size() <= 10 && !name.startsWith(QLatin1Char('0')) &&
           std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString ownerProblem(const struct stat& info)
{
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to user %1, not to you").arg(info.st_uid);
    // The mode is shown in octal with four digits, e.g. "0755" for a folder that others may read
    // and enter.
    if ((info.st_mode & kOthersBits) != 0)
        return QStringLiteral("others may use it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}
} // namespace

namespace ControlFolder {

QString folderFor(const QString& runtimeDirValue, const QString& stateHome)
{
    if (runtimeDirValue.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(runtimeDirValue) + QStringLiteral("/vexalone");
    return QDir::cleanPath(stateHome) + QStringLiteral("/vexalone/control");
}

QString ownFolder()
{
    return folderFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), XdgBaseDirs::stateHome());
}

QStringList searchedFolders()
{
    QStringList folders{ownFolder()};
    const QString fallback = folderFor(QString(), XdgBaseDirs::stateHome());
    if (!folders.contains(fallback))
        folders << fallback;
    return folders;
}

QString socketPath(const QString& folder, qint64 pid)
{
    return folder + QLatin1Char('/') + QString::number(pid);
}

QString folderProblem(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    return ownerProblem(info);
}

QString socketProblem(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISSOCK(info.st_mode))
        return QStringLiteral("it is not a socket");
    return ownerProblem(info);
}

QList<Entry> entries(const QString& folder)
{
    QList<Entry> found;
    // QDir::System is needed for socket files to be listed at all.
    const QStringList names = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (onlyDigits(name))
            found.append({name.toLongLong(), socketPath(folder, name.toLongLong())});
    }
    // Sorted by number, because name order puts "100" before "99".
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.pid < b.pid; });
    return found;
}

bool processExists(qint64 pid)
{
    // Signal 0 only probes; EPERM means the process exists but belongs to another user.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace ControlFolder
