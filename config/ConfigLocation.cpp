/*
 * Builds the ordered list of candidate paths, picks the first that the given or default predicate
 * accepts, and words the notice shown when none is found.
 */
#include "config/ConfigLocation.h"

#include "config/LoadSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ConfigLocation locateConfig(const ConfigSearch& search, const std::function<bool(const QString&)>& exists)
{
    const auto present = exists ? exists : isConfigFile;
    ConfigLocation location;
    if (!search.commandLineFile.isEmpty()) {
        // A relative name resolves against workingDir and is cleaned: "../c.ini" from /home/u/w
        // gives /home/u/c.ini.
        location.searched = {QDir::cleanPath(QDir(search.workingDir).absoluteFilePath(search.commandLineFile))};
    } else {
        location.searched = {configIniPath(search.executableDir),
                             QDir::cleanPath(search.configHome + QStringLiteral("/vexalone/Config.ini"))};
    }
    for (const QString& path : std::as_const(location.searched)) {
        if (present(path)) {
            location.path = path;
            break;
        }
    }
    return location;
}

bool isConfigFile(const QString& path)
{
    // A regular file, or a link to one: a FIFO or a device would read as empty and
    // start both sessions with no server.
    return QFileInfo(path).isFile();
}

QByteArray missingConfigNotice(const QStringList& searched)
{
    QByteArray paths;
    for (qsizetype i = 0; i < searched.size(); ++i) {
        // Three paths give "A, B and C"; two give "A and B".
        if (i > 0)
            paths += i + 1 == searched.size() ? " and " : ", ";
        paths += QFile::encodeName(searched[i]);
    }
    // The last path searched is the one suggested for the copy: the XDG one, or the command-line
    // file when one was given.
    return "No configuration file: looked for " + paths + ". Copy Config.ini.example to " +
           QFile::encodeName(searched.constLast()) + ", fill in both accounts and start again.";
}
