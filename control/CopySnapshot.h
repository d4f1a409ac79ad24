#pragma once
// A running copy's status as it answers it: each slot's account as the sessions log it
// in now, with what its AccountState holds. The reasons are masked again with the
// passwords in use (they were masked when they were kept), so that no answer can carry
// a password, and cut to a bounded length.
#include "control/CopyStatus.h"

class BotSessions;
class PasswordMask;
struct BotSettings;

AccountStatus accountStatus(const BotSettings& bot, const AccountState& state, const PasswordMask& mask);
CopyStatus copySnapshot(qint64 pid, CopyStatus::Mode mode, const QString& configFile, const BotSessions& sessions);
