#pragma once

// One value of an INI file, read afresh from the file at each call. Never fails: a missing or
// unreadable file, section or key gives the empty string.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QByteArray ReadIni(const QString& iniPath, QByteArrayView section, QByteArrayView key);
