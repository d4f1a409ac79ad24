#pragma once
// What the service manager is told while the program runs, when it asks (NOTIFY_SOCKET set,
// as systemd does for a Type=notify unit): READY=1 once both sessions have started, a STATUS=
// line with both accounts' states whenever one changes, WATCHDOG=1 at half the interval the
// manager asks for (WATCHDOG_USEC) from a timer of the event loop, so that a loop that hangs
// stops the pings and the manager restarts the program, and STOPPING=1 on the way out.
// Without NOTIFY_SOCKET it does nothing at all, and does not even load libsystemd.
#include "bots/WatchedAccount.h"
#include "service/ServiceStatusText.h"
#include "service/SystemdLibrary.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class AccountState;
class QTimer;

class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    using Account = WatchedAccount;

    // accounts must outlive the notifier. Starts the watchdog's pings when asked for.
    explicit ServiceNotifier(QList<Account> accounts, QObject* parent = nullptr);

    // True when the service manager listens (NOTIFY_SOCKET is set) and libsystemd is there.
    bool isActive() const { return m_systemd != nullptr; }
    // The watchdog's period, half what the manager asked for; 0 when it asked for none.
    int watchdogPeriodMs() const;

    // READY=1 with the present status.
    void sessionsStarted();
    // STOPPING=1: the program ends on purpose.
    void stopping();

    // The status line as it would be sent now.
    QByteArray statusText() const;

private:
    void sendStatus();
    void send(const QByteArray& message);

    QList<Account> m_accounts;
    std::unique_ptr<SystemdLibrary> m_systemd;
    QByteArray m_sentStatus;
    QTimer* m_watchdog = nullptr;
};
