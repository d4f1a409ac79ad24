#pragma once
// Desktop notices about the accounts, for the window: each account's state, read as it
// changes and when its 2 minutes out of the channel run out, goes through its NoticeRule,
// and what the rule wants shown goes to the notification server, one notice per account
// updated in place.
#include "bots/WatchedAccount.h"
#include "desktop/NoticeRule.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class AccountState;
class DesktopNotifications;
class QTimer;

class AccountNotices : public QObject {
    Q_OBJECT
public:
    using Account = WatchedAccount;
    using Clock = std::function<qint64()>;

    // accounts and notifications must outlive this.
    AccountNotices(QList<Account> accounts, DesktopNotifications& notifications, QObject* parent = nullptr);
    ~AccountNotices() override;

    // For tests: the wall clock that says when an outage began.
    void setWallClock(Clock wallMs) { m_wallMs = std::move(wallMs); }
    // Applies the rules to every account now, as the timer does when 2 minutes run out.
    void recheck();

private:
    struct Watched {
        Account account;
        NoticeRule rule;
        QTimer* timer = nullptr;
    };

    void evaluate(int index);

    std::vector<Watched> m_accounts;
    DesktopNotifications& m_notifications;
    Clock m_wallMs;
};
