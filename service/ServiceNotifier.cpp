/*
 * Tells the service manager about the program through libsystemd loaded at run time. The
 * constructor decides once whether to talk at all, wires each account's state changes to status
 * updates and starts the watchdog timer. sessionsStarted and stopping send the start and end
 * messages. Every message goes through send, which does nothing while m_systemd is null.
 */
#include "service/ServiceNotifier.h"

#include "bots/AccountState.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>

ServiceNotifier::ServiceNotifier(QList<Account> accounts, QObject* parent)
    : QObject(parent)
    , m_accounts(std::move(accounts))
{
    if (!qEnvironmentVariableIsSet("NOTIFY_SOCKET"))
        return;
    auto systemd = std::make_unique<SystemdLibrary>();
    if (!systemd->isLoaded()) {
        std::fprintf(stderr, "vexalone: cannot notify the service manager: %s\n", systemd->error().constData());
        return;
    }
    // Set only once the library loaded, so isActive and every send depend on it.
    m_systemd = std::move(systemd);
    for (const Account& account : std::as_const(m_accounts))
        connect(account.state, &AccountState::changed, this, &ServiceNotifier::sendStatus);
    const int periodMs = watchdogPeriodMs();
    if (periodMs > 0) {
        m_watchdog = new QTimer(this);
        m_watchdog->setInterval(periodMs);
        // A late ping is a missed one: the manager allows no slack beyond its interval.
        m_watchdog->setTimerType(Qt::PreciseTimer);
        connect(m_watchdog, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
        m_watchdog->start();
    }
}

int ServiceNotifier::watchdogPeriodMs() const
{
    const uint64_t intervalUs = m_systemd ? m_systemd->watchdogIntervalUs() : 0;
    if (intervalUs == 0)
        return 0;
    // Half the interval in ms: 30 000 000 µs gives 15 000; anything under 2000 µs rounds to 0 and
    // is lifted to 1 ms.
    const uint64_t periodMs = intervalUs / 2000;
    return periodMs > 0 ? int(std::min<uint64_t>(periodMs, uint64_t(INT_MAX))) : 1;
}

QByteArray ServiceNotifier::statusText() const
{
    QList<ServiceStatusText::Account> lines;
    for (const Account& account : m_accounts)
        lines.append(
            {account.name(), account.state->phase(), account.state->sinceWallMs(), account.state->lastReason()});
    return ServiceStatusText::format(lines);
}

void ServiceNotifier::sessionsStarted()
{
    if (!m_systemd)
        return;
    // Kept so that the next state change sends a line only if it differs from this one.
    m_sentStatus = statusText();
    send("READY=1\nSTATUS=" + m_sentStatus);
}

void ServiceNotifier::stopping()
{
    if (m_systemd)
        send("STOPPING=1");
}

void ServiceNotifier::sendStatus()
{
    const QByteArray status = statusText();
    // A state change that leaves the line unchanged sends nothing.
    if (status == m_sentStatus)
        return;
    m_sentStatus = status;
    send("STATUS=" + status);
}

void ServiceNotifier::send(const QByteArray& message)
{
    // A manager that has gone away is no reason to stop keeping the accounts.
    if (m_systemd)
        (void)m_systemd->notify(message.constData());
}
