#include "config/AccountLock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kFileMode = 0600;
// The holder writes its process ID right after it takes the lock; a copy refused in
// between waits this long at most for it.
constexpr int kOwnerPidWaitMs = 200;
constexpr int kOwnerPidPollMs = 5;

// The decimal number at the start of the file, up to its line feed; 0 when there is none.
qint64 readPid(int fd)
{
    char buffer[32] = {};
    const ssize_t count = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (count <= 0)
        return 0;
    const QByteArray text(buffer, qsizetype(count));
    const qsizetype lineFeed = text.indexOf('\n');
    if (lineFeed <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = text.first(lineFeed).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

// Written over the old text before that is cut, so that a reader sees this PID or the
// one before, never an empty file.
bool writePid(int fd)
{
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    return ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size() && ::ftruncate(fd, text.size()) == 0;
}
} // namespace

AccountLock::AccountLock(QString path) : m_path(std::move(path))
{}

AccountLock::~AccountLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}

AccountLock::Outcome AccountLock::acquire()
{
    if (isHeld())
        return Outcome::Acquired;
    m_ownerPid = 0;
    const QByteArray name = QFile::encodeName(m_path);
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link put in the file's place fails at once.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return unavailable(QStringLiteral("cannot open it"), -1);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return unavailable(QStringLiteral("it is not a plain file"), fd);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return unavailable(QStringLiteral("cannot lock it"), fd);
        using namespace std::chrono;
        const auto giveUp = steady_clock::now() + milliseconds(kOwnerPidWaitMs);
        while ((m_ownerPid = readPid(fd)) == 0 && steady_clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(kOwnerPidPollMs));
        ::close(fd);
        return Outcome::HeldByOther;
    }
    // The process ID only serves the message of a refused copy: the lock holds without it.
    writePid(fd);
    m_fd = fd;
    return Outcome::Acquired;
}

AccountLock::Outcome AccountLock::unavailable(const QString& what, int fd)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return Outcome::Unavailable;
}
