#pragma once
// A service manager's notify socket for tests: a unix datagram socket bound to a file in a
// folder of its own or to a name in the abstract namespace, which records every datagram.
// NOTIFY_SOCKET names it as systemd would ("@name" for an abstract name).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class FakeNotifySocket {
public:
    enum class Kind { kFile, kAbstract };

    explicit FakeNotifySocket(Kind kind)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) {
            error = QByteArray("socket: ") + std::strerror(errno);
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socklen_t length = 0;
        if (kind == Kind::kFile) {
            name = QFile::encodeName(m_dir.filePath(QStringLiteral("notify")));
            if (!m_dir.isValid() || size_t(name.size()) >= sizeof address.sun_path) {
                error = "no folder for the socket, or its path is too long: " + name;
                return;
            }
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + 1);
        } else {
            const QByteArray abstract =
                "vexalone-test-notify-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(quintptr(this), 16);
            name = '@' + abstract;
            std::memcpy(address.sun_path + 1, abstract.constData(), size_t(abstract.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(abstract.size()));
        }
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            error = "cannot bind the notify socket " + name + ": " + std::strerror(errno);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~FakeNotifySocket()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Every message so far, oldest first.
    const QList<QByteArray>& messages() const { return m_messages; }
    int countOf(const QByteArray& message) const { return int(m_messages.count(message)); }
    // The messages that held an assignment beginning with prefix ("STATUS="), as that line.
    QList<QByteArray> linesStartingWith(const QByteArray& prefix) const
    {
        QList<QByteArray> found;
        for (const QByteArray& message : m_messages)
            for (const QByteArray& line : message.split('\n'))
                if (line.startsWith(prefix))
                    found.append(line);
        return found;
    }
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    QByteArray name;  // as NOTIFY_SOCKET gives it
    QByteArray error; // empty when it listens
    // When each message came, in milliseconds of a clock of the test's own.
    QList<qint64> receivedAtMs;
    std::function<qint64()> clockMs;

private:
    void read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (size < 0)
                return;
            m_messages.append(QByteArray(buffer, size));
            receivedAtMs.append(clockMs ? clockMs() : 0);
        }
    }

    QTemporaryDir m_dir;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<QByteArray> m_messages;
};
