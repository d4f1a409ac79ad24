#pragma once

// Both accounts' settings from Config.ini: sections Bot1 and Bot2, keys Username, Password,
// Server, Home and Interval. Values are stored as read, unchecked; anything missing is empty.

#include "config/BotSettings.h"

#include <QString>

// Reads the file once per call; each value is what a lookup of that one key alone gives.
Settings LoadSettings(const QString& iniPath);

// Config.ini in the executable's folder; pass QCoreApplication::applicationDirPath(), not the
// working directory.
QString configIniPath(const QString& executableDir);
