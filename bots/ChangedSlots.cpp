/*
 * Compares the settings in use with a re-read copy, slot by slot, and lists every slot whose
 * values differ.
 */
#include "bots/ChangedSlots.h"

namespace {
bool sameSettings(const BotSettings& a, const BotSettings& b)
{
    return a.Username == b.Username && a.Password == b.Password && a.Server == b.Server && a.Home == b.Home &&
           a.Interval == b.Interval;
}
} // namespace

QList<BotSlot> changedSlots(const Settings& inUse, const Settings& reread)
{
    QList<BotSlot> changed;
    for (BotSlot slot : kBotSlots) {
        if (!sameSettings(inUse.bots[slot], reread.bots[slot]))
            changed.append(slot);
    }
    return changed;
}
