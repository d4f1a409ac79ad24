#pragma once
// The bytes that log an account in and join its home channel on a new connection.
// The values go out exactly as Config.ini holds them; empty values give empty
// fields.
#include "config/BotSettings.h"

#include <QByteArray>

// 0x03 0x04 (enter the line-based chat protocol), name CR LF, password CR LF.
QByteArray loginLine(const BotSettings& bot);
// "/join " home CR LF.
QByteArray joinLine(const BotSettings& bot);
