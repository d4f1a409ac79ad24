#pragma once
// The XDG base directories the program writes under: configuration ($XDG_CONFIG_HOME,
// by default ~/.config) and state such as logs ($XDG_STATE_HOME, by default
// ~/.local/state). A variable that is unset, empty or not an absolute path is ignored,
// as the XDG base directory rules ask, and the default under the home folder is used.
#include <QString>

namespace XdgBaseDirs {
// The pure rule: variableValue as the environment holds it, homeDir absolute.
QString resolve(const QString& variableValue, const QString& homeDir, const QString& defaultUnderHome);

// From this process's environment.
QString configHome();
QString stateHome();
} // namespace XdgBaseDirs
