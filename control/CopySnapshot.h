#pragma once
// A running copy's status as it answers it: each slot's account as the sessions log it
// in now, with what its AccountState holds. The reasons are kept masked by the sessions
// (with every password in use, the keyring's too); here they are only cut to a bounded
// length.
#include "control/CopyStatus.h"

class BotSessions;
struct BotSettings;

AccountStatus accountStatus(const BotSettings& bot, const AccountState& state);
CopyStatus copySnapshot(qint64 pid, CopyStatus::Mode mode, const QString& configFile, const BotSessions& sessions);
