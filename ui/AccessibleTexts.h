#pragma once
// What a screen reader says about the chat panes and the send box: whose each one
// is and what it does, with the account names and home channels of Config.ini where
// they are set, and "Bot 1" or "Bot 2" where a name is missing.
#include "config/BotSettings.h"

#include <QString>

struct AccessibleText {
    QString name;
    QString description;
};

AccessibleText paneAccessibleText(BotSlot slot, const BotSettings& bot);
// The send box sends through bot 1.
AccessibleText sendBoxAccessibleText(const BotSettings& bot1);
