#include "control/CopySnapshot.h"

#include "bots/BotSessions.h"
#include "bots/PasswordMask.h"
#include "control/ControlProtocol.h"
#include "ui/PaneText.h"

AccountStatus accountStatus(const BotSettings& bot, const AccountState& state, const PasswordMask& mask)
{
    AccountStatus account;
    account.name = decodePaneBytes(bot.Username);
    account.server = decodePaneBytes(bot.Server);
    account.phase = state.phase();
    account.sinceEpochMs = state.sinceWallMs();
    // Masked before it is cut: a cut could leave the start of a password unmatched.
    account.lastReason = decodePaneBytes(mask.apply(state.lastReason())).left(ControlProtocol::kMaxReasonChars);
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
    const PasswordMask mask({settings.bots[kBot1].Password, settings.bots[kBot2].Password});
    for (BotSlot slot : kBotSlots)
        copy.accounts.append(accountStatus(settings.bots[slot], sessions[slot].state(), mask));
    return copy;
}
