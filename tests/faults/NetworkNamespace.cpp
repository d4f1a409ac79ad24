/*
 * Puts the process into a network namespace of its own and runs ip commands inside it. enter()
 * first tries a plain unshare(CLONE_NEWNET). If that fails, it falls back to a user namespace plus
 * network namespace with the caller mapped to root, then raises loopback through an ioctl. Success
 * sets g_entered and clears g_whyNot. Any failure leaves g_entered false and keeps the reasons in
 * g_whyNot, which entered() and whyNot() report. ip() runs nothing until enter() has succeeded, so
 * no command reaches the machine's own network.
 */
#include "NetworkNamespace.h"

#include <QProcess>

#include <fcntl.h>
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
// What whyNot() reports when enter() has never run.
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
    // The request is zero-initialised and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // NUL-terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString error;
    // The current flags are read first and only IFF_UP is added, so the interface's other flags
    // are kept.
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

QString writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError(path);
    QString error;
    // A short write counts as a failure, just like a failed one.
    if (::write(fd, text.constData(), size_t(text.size())) != text.size())
        error = lastError(path);
    ::close(fd);
    return error;
}

// A normal user may make a network namespace inside a user namespace of its own. The
// user is mapped to root there, so that the ip commands the tests start keep the
// capabilities that a change to the namespace's routes and addresses needs.
QString enterAsUser()
{
    // Read before unshare: once in the new user namespace and before the maps are written, the
    // process sees its ids as the overflow ids, not the outer ones.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return lastError("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    // Without this the kernel refuses a gid map written by an unprivileged process.
    QString error = writeProcFile("/proc/self/setgroups", "deny");
    if (error.isEmpty())
        error = writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1");
    if (error.isEmpty())
        error = writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
    return error;
}
} // namespace

void NetworkNamespace::enter()
{
    // This works only with CAP_SYS_ADMIN; otherwise the user-namespace route is tried, and both
    // errors are kept if that fails too.
    if (::unshare(CLONE_NEWNET) != 0) {
        const QString asRoot = lastError("unshare(CLONE_NEWNET)");
        const QString asUser = enterAsUser();
        if (!asUser.isEmpty()) {
            g_whyNot = QStringLiteral("%1; as a normal user, in a user namespace of its own: %2 (is "
                                      "user.max_user_namespaces 0, or are user namespaces restricted?)")
                           .arg(asRoot, asUser);
            return;
        }
    }
    // Reached both when the plain unshare succeeded and when the fallback did.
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
    // Merged channels let readAll() below return ip's error text from stderr as the reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForStarted(kIpCommandWaitMs))
        return QStringLiteral("ip %1: %2 (is iproute2 installed?)").arg(arguments.join(' '), process.errorString());
    if (!process.waitForFinished(kIpCommandWaitMs)) {
        // Killed and waited for, so a hung ip neither keeps running nor blocks beyond the second
        // bound.
        process.kill();
        process.waitForFinished(kIpCommandWaitMs);
        return QStringLiteral("ip %1: no answer").arg(arguments.join(' '));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}
