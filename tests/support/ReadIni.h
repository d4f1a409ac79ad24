#pragma once
// One value of an INI file, read afresh from the file at each call: the reader the
// tests compare LoadSettings with. Never fails: a missing or unreadable file,
// section or key gives the empty string.
#include "config/IniFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline QByteArray ReadIni(const QString& iniPath, QByteArrayView section, QByteArrayView key)
{
    return IniFile::load(iniPath, {{section.toByteArray(), key.toByteArray()}}).value(section, key);
}
