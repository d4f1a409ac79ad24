#pragma once
// One account as the readers of its state see it: its name, read anew each time (a re-read
// Config.ini may rename it), and its state. For the service manager's status line and the
// desktop notifications.
#include "bots/AccountState.h"

#include <QByteArray>
#include <QList>

#include <functional>

class BotSessions;

struct WatchedAccount {
    std::function<QByteArray()> name;
    const AccountState* state = nullptr;
};

// Both slots of sessions, in order; an account without a name is called by its slot
// ("Bot #1"), as the window's labels call it. sessions must outlive the list.
QList<WatchedAccount> watchedAccounts(const BotSessions& sessions);
