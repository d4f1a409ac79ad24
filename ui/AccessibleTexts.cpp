/*
 * Builds the accessible name and description of a bot's chat pane and of the send box from the
 * bot's settings. who uses the decoded username, or "Bot 1" or "Bot 2" by slot when none is set.
 * where appends the home channel when one is set.
 */
#include "ui/AccessibleTexts.h"

#include "ui/PaneText.h"

namespace {
QString who(BotSlot slot, const BotSettings& bot)
{
    if (bot.Username.isEmpty())
        return slot == kBot1 ? QStringLiteral("Bot 1") : QStringLiteral("Bot 2");
    return decodePaneBytes(bot.Username);
}

// " in CHANNEL", or nothing without a home channel.
QString where(const BotSettings& bot)
{
    return bot.Home.isEmpty() ? QString() : QStringLiteral(" in ") + decodePaneBytes(bot.Home);
}
} // namespace

AccessibleText paneAccessibleText(BotSlot slot, const BotSettings& bot)
{
    const QString name = who(slot, bot);
    return {name + QStringLiteral("'s chat"), QStringLiteral("Messages to and from ") + name + where(bot)};
}

AccessibleText sendBoxAccessibleText(const BotSettings& bot1)
{
    const QString name = who(kBot1, bot1);
    return {QStringLiteral("Send a line as ") + name,
            QStringLiteral("Enter sends the typed line as ") + name + where(bot1)};
}
