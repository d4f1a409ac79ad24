#pragma once
// Where the program's Config.ini is, first match wins: the file named on the command
// line; Config.ini beside the executable, so that a portable copy keeps its own; then
// vexalone/Config.ini under the XDG configuration folder. A file named on the command line
// is the only one looked at. When none exists, a one-line notice names every path looked
// at and the example file to start from.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct ConfigSearch {
    QString commandLineFile; // as given with --config; empty when not given
    QString workingDir;      // a relative commandLineFile is taken from here
    QString executableDir;
    QString configHome; // XdgBaseDirs::configHome()
};

struct ConfigLocation {
    QString path;         // absolute; empty when no file was found
    QStringList searched; // every path looked at, in order

    bool found() const { return !path.isEmpty(); }
};

// exists(path) says whether a configuration file is there; isConfigFile() by default.
ConfigLocation locateConfig(const ConfigSearch& search, const std::function<bool(const QString&)>& exists = {});
// A regular file stands at path, or a link to one.
bool isConfigFile(const QString& path);

// "No configuration file: looked for A, B and C. ..." in the user's words.
QByteArray missingConfigNotice(const QStringList& searched);
