#pragma once
// Start at login: the XDG autostart entry vexalone.desktop under $XDG_CONFIG_HOME/autostart,
// which every desktop that follows the XDG autostart rules runs when the user logs in. It starts
// this executable by its absolute path, with the --config (and --no-log, --hidden, --no-notify) given when
// it was written, so that the copy and the configuration that were set up are the ones that
// start. TryExec names the same file, so that a desktop skips the entry once it is gone.
#include "app/ProgramReply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Autostart {
// The entry's file under the XDG configuration folder.
QString entryPath(const QString& configHome);
// The entry's text: it runs executable with arguments.
QByteArray desktopEntry(const QString& executable, const QStringList& arguments);
// One argument of the entry's Exec line, quoted and escaped as the desktop entry
// format asks: quotes only where needed, '%' doubled, and the string escapes
// applied after the quoting.
QString execArgument(const QString& argument);

// Why path cannot be the --config of an entry, in a few words after the path; empty when
// it can. It must be a regular file (or a link to one) that exists, and a desktop entry
// must be able to hold its name faithfully: valid UTF-8, no control character.
QString configFileProblem(const QString& path);

// Writes the entry (replacing one that is there) or removes it, and says what was done:
// one sentence on standard output and status 0, or on standard error and status 1.
ProgramReply turnOn(const QString& entryPath, const QString& executable, const QStringList& arguments);
ProgramReply turnOff(const QString& entryPath);

// --autostart on|off for this process: its executable, its XDG configuration folder, and
// the options given with it: configFile as given (taken from the working folder if
// relative, empty without --config), noLog, hidden and noNotify. An entry that could not work (see
// configFileProblem(), which the executable's path must pass too, bar the file test) is
// not written: one line on standard error says why, with status 2.
ProgramReply apply(bool on, const QString& configFile, bool noLog, bool hidden, bool noNotify);
} // namespace Autostart
