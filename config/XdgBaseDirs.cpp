/*
 * Picks an XDG base folder. An absolute variable value wins; anything else falls back to the home
 * folder plus the default. Both results are path-cleaned, e.g. an empty value with ".config" gives
 * home + "/.config".
 */
#include "config/XdgBaseDirs.h"

#include <QDir>

namespace XdgBaseDirs {

QString resolve(const QString& variableValue, const QString& homeDir, const QString& defaultUnderHome)
{
    if (variableValue.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(variableValue);
    return QDir::cleanPath(homeDir + QLatin1Char('/') + defaultUnderHome);
}

QString configHome()
{
    return resolve(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath(), QStringLiteral(".config"));
}

QString stateHome()
{
    return resolve(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath(), QStringLiteral(".local/state"));
}

} // namespace XdgBaseDirs
