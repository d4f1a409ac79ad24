/*
 * Builds the status a running copy sends about itself: copySnapshot walks the slots in kBotSlots
 * order and pairs each slot's settings with its session's AccountState through accountStatus, and
 * it marks the copy as answered.
 */
#include "control/CopySnapshot.h"

#include "bots/BotSessions.h"
#include "control/ControlProtocol.h"
#include "ui/PaneText.h"

AccountStatus accountStatus(const BotSettings& bot, const AccountState& state)
{
    AccountStatus account;
    account.name = decodePaneBytes(bot.Username);
    account.server = decodePaneBytes(bot.Server);
    account.phase = state.phase();
    account.sinceEpochMs = state.sinceWallMs();
    // The reason is decoded first and then cut to ControlProtocol::kMaxReasonChars, so the
    // answer's size stays bounded.
    account.lastReason = decodePaneBytes(state.lastReason()).left(ControlProtocol::kMaxReasonChars);
    account.drops = state.drops();
    account.inChannelShare = state.inChannelShare();
    return account;
}

CopyStatus copySnapshot(qint64 pid, CopyStatus::Mode mode, const QString& configFile, const BotSessions& sessions)
{
    CopyStatus copy;
    copy.pid = pid;
    copy.answered = true;
    copy.mode = mode;
    copy.configFile = configFile;
    const Settings& settings = sessions.settings();
    for (BotSlot slot : kBotSlots)
        copy.accounts.append(accountStatus(settings.bots[slot], sessions[slot].state()));
    return copy;
}
