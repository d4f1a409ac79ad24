#pragma once
// Which of its three looks the tray icon wears: every account in its channel, some not,
// or none. An account that is stopped counts as out of its channel like any other, and a
// program with no configuration has no account in its channel at all.
#include "bots/AccountState.h"

#include <QList>

enum class TrayLook { kAllInChannel, kSomeOut, kNoneInChannel };

TrayLook trayLook(const QList<AccountState::Phase>& phases, bool configured);
