/*
 * Appends lines through one descriptor and counts their bytes in m_size, so that append() knows
 * when rotate() must rename the file and reopen it. Each failure goes through fail(), which joins
 * its reason to errno's text and closes the descriptor, so later appends return false.
 */
#include "output/LogFile.h"

#include "config/PrivateFolder.h"
#include "output/WriteAll.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kFileMode = 0600;

// Reads errno only when called, so each caller of fail() must keep the failing call's errno until
// then.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

LogFile::LogFile(QString path, qint64 maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes)
{}

LogFile::~LogFile()
{
    closeFile();
}

bool LogFile::open()
{
    if (isOpen())
        return true;
    if (!makePrivateFolder(QFile::encodeName(QFileInfo(m_path).absolutePath())))
        return fail(QStringLiteral("cannot create its folder"));
    return openFile();
}

bool LogFile::openFile()
{
    const QByteArray name = QFile::encodeName(m_path);
    // O_NONBLOCK: a FIFO put in the file's place fails at once instead of waiting for a
    // reader; O_NOFOLLOW: a link put there is not followed.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return fail(QStringLiteral("cannot open it"));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set both for a failed fstat and for a file of another type, so that errorString() ends
        // with one system wording.
        errno = EINVAL;
        return fail(QStringLiteral("it is not a plain file"));
    }
    if ((info.st_mode & 0777) != kFileMode && ::fchmod(fd, kFileMode) != 0) {
        // close() may change errno, so it is saved and put back to keep the message about fchmod.
        const int error = errno;
        ::close(fd);
        errno = error;
        return fail(QStringLiteral("cannot make it private"));
    }
    m_fd = fd;
    // The size of a file that already exists counts, so a file near maxBytes rotates soon.
    m_size = info.st_size;
    return true;
}

bool LogFile::append(QByteArrayView line)
{
    if (!isOpen())
        return false;
    if (line.size() > m_maxBytes) {
        // With maxBytes 1048576, a 2 MiB line becomes its first 1048575 bytes plus '\n', exactly
        // maxBytes, which the recursive call accepts.
        QByteArray cut = line.first(m_maxBytes - 1).toByteArray() + '\n';
        return append(cut);
    }
    // m_size > 0 keeps an empty file from being rotated. With maxBytes 1024, m_size 1000 and a
    // 30-byte line, the total is 1030, so the rotation comes first.
    if (m_size > 0 && m_size + line.size() > m_maxBytes && !rotate())
        return false;
    if (!writeAll(m_fd, line))
        return fail(QStringLiteral("cannot write to it"));
    m_size += line.size();
    return true;
}

bool LogFile::rotate()
{
    closeFile();
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray older = name + ".1";
    if (::rename(name.constData(), older.constData()) != 0)
        return fail(QStringLiteral("cannot rotate it"));
    return openFile();
}

bool LogFile::fail(const QString& what)
{
    m_error = what + QStringLiteral(": ") + systemError();
    closeFile();
    return false;
}

void LogFile::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
