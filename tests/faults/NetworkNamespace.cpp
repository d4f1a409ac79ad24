#include "NetworkNamespace.h"

#include <QProcess>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kIpCommandWaitMs = 5000;

bool g_entered = false;
QString g_whyNot = QStringLiteral("the network namespace was never requested");

QString lastError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A new namespace's loopback is down; a socket ioctl brings it up without
// needing any program.
QString bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return lastError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString error;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = lastError("SIOCGIFFLAGS lo");
    } else {
        request.ifr_flags |= IFF_UP;
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = lastError("SIOCSIFFLAGS lo");
    }
    ::close(fd);
    return error;
}
} // namespace

void NetworkNamespace::enter()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        g_whyNot =
            lastError("unshare(CLONE_NEWNET)") + QStringLiteral(" (a network namespace needs root or CAP_SYS_ADMIN)");
        return;
    }
    const QString error = bringLoopbackUp();
    if (!error.isEmpty()) {
        g_whyNot = QStringLiteral("in a new network namespace, but its loopback stays down: ") + error;
        return;
    }
    g_entered = true;
    g_whyNot.clear();
}

bool NetworkNamespace::entered()
{
    return g_entered;
}

QString NetworkNamespace::whyNot()
{
    return g_whyNot;
}

QString NetworkNamespace::ip(const QStringList& arguments)
{
    if (!g_entered)
        return QStringLiteral("not in a network namespace of our own; refusing to change the machine's network");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForStarted(kIpCommandWaitMs))
        return QStringLiteral("ip %1: %2 (is iproute2 installed?)").arg(arguments.join(' '), process.errorString());
    if (!process.waitForFinished(kIpCommandWaitMs)) {
        process.kill();
        process.waitForFinished(kIpCommandWaitMs);
        return QStringLiteral("ip %1: no answer").arg(arguments.join(' '));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}
