#pragma once
// The tray icon's tooltip: the fixed prefix, bot 1's name, ", ", bot 2's name,
// cut after kTrayTooltipMaxChars characters. Built once at start-up.
#include <QByteArray>
#include <QString>

constexpr int kTrayTooltipMaxChars = 64;

QString trayTooltip(const QByteArray& bot1Name, const QByteArray& bot2Name);
