#include "app/ConfigReload.h"

#include "app/ProgramStart.h"
#include "bots/BotSessions.h"
#include "bots/ChangedSlots.h"
#include "bots/SessionOutput.h"
#include "config/LoadSettings.h"

void reloadConfig(ProgramStart& start, BotSessions& bots, SessionOutput& output)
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
    QList<BotSlot> reconnect;
    for (BotSlot slot : changedSlots(bots.settings(), reread)) {
        // An account that another copy keeps logged in stays down here: two logins of one
        // account fight each other.
        if (const QByteArray refused = start.takeOverAccount(slot, reread); !refused.isEmpty())
            bots.leaveDown(slot, refused);
        else
            reconnect.append(slot);
    }
    bots.reload(reread, reconnect);
}
