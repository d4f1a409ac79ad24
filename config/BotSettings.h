#pragma once

// The five values of one account as read from Config.ini, and both accounts' values together.
// Values are byte strings: they go out on the wire exactly as the file holds them.

#include "config/BotSlot.h"

#include <QByteArray>

#include <array>

struct BotSettings {
    QByteArray Username;
    QByteArray Password;
    QByteArray Server;
    QByteArray Home;
    QByteArray Interval;
};

struct Settings {
    std::array<BotSettings, kBotCount> bots; // indexed by BotSlot: section Bot1, then Bot2
};
