/*
 * Builds the bytes sent on a new connection: the login and the home-channel join.
 */
#include "bots/LoginBytes.h"

QByteArray loginLine(const BotSettings& bot)
{
    return QByteArray("\x03\x04") + bot.Username + "\r\n" + bot.Password + "\r\n";
}

QByteArray joinLine(const BotSettings& bot)
{
    return QByteArray("/join ") + bot.Home + "\r\n";
}
