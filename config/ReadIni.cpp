/*
 * Loads the file with only this one key wanted, then returns its value.
 */
#include "ReadIni.h"

#include "IniFile.h"

QByteArray ReadIni(const QString& iniPath, QByteArrayView section, QByteArrayView key)
{
    return IniFile::load(iniPath, {{section.toByteArray(), key.toByteArray()}})
        .value(section, key);
}
