#include "app/ConfigReload.h"

#include "app/ProgramStart.h"
#include "bots/BotSessions.h"
#include "bots/ChangedSlots.h"
#include "bots/SessionOutput.h"
#include "config/LoadSettings.h"

void reloadConfig(const ProgramStart& start, BotSessions& bots, SessionOutput& output)
{
    if (!bots.isConfigured()) {
        start.showConfigNotices(output);
        return;
    }
    if (const QByteArray problem = start.configProblem(); !problem.isEmpty()) {
        // Empty values would log both accounts out for nothing.
        output.showNotice("Config.ini was not re-read: " + problem + "; both accounts keep their settings.");
        return;
    }
    start.showConfigNotices(output);
    const Settings reread = LoadSettings(start.iniPath());
    const QList<BotSlot> reconnect = changedSlots(bots.settings(), reread);
    // The place for what a changed account needs before it logs in under its new values
    // (its own lock, its log's new name): an account that may not is taken out of
    // reconnect and kept down with bots.leaveDown(slot, why).
    bots.reload(reread, reconnect);
}
