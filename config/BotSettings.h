#pragma once

// The five values of one account as read from Config.ini, and both accounts' values together.
// Values are byte strings: they go out on the wire exactly as the file holds them.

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
    std::array<BotSettings, 2> bots; // index 0 from section Bot1, index 1 from section Bot2
};
