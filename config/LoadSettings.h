#pragma once

// Both accounts' settings from Config.ini: sections Bot1 and Bot2, keys Username, Password,
// Server, Home and Interval. Values are stored as read, unchecked; anything missing is empty.

#include "config/BotSettings.h"
#include "config/IniFile.h"

#include <QString>

#include <optional>

// Reads the file once per call; each value is what a lookup of that one key alone gives. A
// value that the file's read bound cuts is left out, as if missing.
Settings LoadSettings(const QString& iniPath);
// Which of the ten values LoadSettings leaves out because the read bound cuts it, if one.
std::optional<IniFile::Key> settingCutByReadBound(const QString& iniPath);

// Config.ini in the executable's folder; pass QCoreApplication::applicationDirPath(), not the
// working directory.
QString configIniPath(const QString& executableDir);
