/*
 * Builds one entry per slot in kBotSlots order, pairing a name callback with a pointer into that
 * session's state.
 */
#include "bots/WatchedAccount.h"

#include "bots/BotSessions.h"

QList<WatchedAccount> watchedAccounts(const BotSessions& sessions)
{
    QList<WatchedAccount> accounts;
    for (const BotSlot slot : kBotSlots) {
        const auto name = [&sessions, slot] {
            const QByteArray& username = sessions.settings().bots[slot].Username;
            // An empty Username in slot kBot2 gives "Bot #2".
            return username.isEmpty() ? "Bot #" + QByteArray::number(int(slot) + 1) : username;
        };
        accounts.append({name, &sessions[slot].state()});
    }
    return accounts;
}
