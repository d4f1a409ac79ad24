#include "TerminalOutput.h"

#include <QProcess>
#include <QSocketNotifier>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

TerminalOutput::TerminalOutput(QObject* parent) : QObject(parent)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    const char* name = ::ptsname(m_master);
    if (!name)
        return;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminalOutput::drain);
}

TerminalOutput::~TerminalOutput()
{
    releaseChildEnd();
    if (m_master >= 0)
        ::close(m_master);
}

void TerminalOutput::attach(QProcess& process)
{
    const int slave = m_slave;
    // Runs in the child between fork and exec: dup2 is safe there, and the copy
    // it makes is not closed on exec.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
}

void TerminalOutput::releaseChildEnd()
{
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

void TerminalOutput::drain()
{
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
        m_text.append(buffer, n);
    // Once the child and we have closed the other end, reads fail with EIO for
    // good: stop listening, or the notifier fires for ever.
    if (n < 0 && errno != EAGAIN && errno != EINTR && m_notifier)
        m_notifier->setEnabled(false);
}

QByteArray TerminalOutput::text()
{
    if (m_master >= 0)
        drain();
    return m_text;
}
