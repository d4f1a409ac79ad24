#pragma once
// The tray icon's tooltip. Its first line is the fixed prefix, bot 1's name, ", ", bot
// 2's name, cut after kTrayTooltipMaxChars characters; below it one line per account
// says what the account is doing and since when, in local time:
//   IdlerOne: in its channel since 12:34
// An account without a name is called by its label's caption ("Bot #1").
#include "bots/AccountState.h"

#include <QByteArray>
#include <QList>
#include <QString>

constexpr int kTrayTooltipMaxChars = 64;

QString trayTooltip(const QByteArray& bot1Name, const QByteArray& bot2Name);

struct TrayTooltipAccount {
    QByteArray name;
    AccountState::Phase phase = AccountState::Phase::kStopped;
    qint64 sinceWallMs = 0; // milliseconds since the epoch
};
// The first line as trayTooltip() writes it from the first two accounts' names, then
// one line per account.
QString trayTooltip(const QList<TrayTooltipAccount>& accounts);
// "name: state since HH:MM" for the account in position index (0 for bot 1).
QString trayTooltipLine(int index, const TrayTooltipAccount& account);
