/*
 * Carries out --autostart by writing or removing one XDG desktop entry. apply finds the entry's
 * path under the XDG configuration folder; for off it only removes the file. For on, it takes the
 * running executable from /proc/self/exe, refuses any path that an entry could not name
 * faithfully, and builds the argument list. turnOn then writes the text that desktopEntry
 * assembles, with each Exec word passed through execArgument. Every outcome is a ProgramReply
 * holding standard output, standard error and an exit status.
 */
#include "app/Autostart.h"

#include "app/CommandLine.h"
#include "config/XdgBaseDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace Autostart {

namespace {
// Status for an entry that cannot be written or removed; refused names use
// CommandLine::kExitBadCommandLine (2) instead.
constexpr int kExitCannotWrite = 1;
// The characters the desktop entry format reserves: an argument holding one is quoted.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Plain space-joined text without quoting, used only in the success message for a person to read.
QString displayCommand(const QString& executable, const QStringList& arguments)
{
    return QStringList(QStringList{executable} + arguments).join(QLatin1Char(' '));
}

// Unicode category Cc, so tab, newline, DEL and the C1 controls all count.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The path on one line: control characters as escapes.
QString shown(const QString& path)
{
    // Example: "a\tb" becomes "a\x09b", and a newline becomes the two characters "\n", so messages
    // stay on one line.
    QString text;
    for (QChar c : path) {
        if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (isControl(c))
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// A name that is not valid UTF-8 reaches the program with U+FFFD in place of its bad
// bytes, and then names no file; a name that really holds U+FFFD still names its file.
QString nameProblem(const QString& path)
{
    // Control characters are tested first, so such a name is refused without touching the file
    // system.
    if (std::any_of(path.begin(), path.end(), isControl))
        return shown(path) + QStringLiteral(" holds a line break or another control character, which a desktop "
                                            "entry cannot hold");
    struct stat info {};
    // lstat and not stat, so that a dangling link whose name really holds U+FFFD still counts as a
    // real name.
    if (path.contains(QChar::ReplacementCharacter) && ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return shown(path) + QStringLiteral(" is not valid UTF-8, which a desktop entry cannot hold");
    return {};
}

// Status 2, like a bad command line; nothing has been written by then.
ProgramReply refusal(const QString& problem)
{
    return {{},
            (QStringLiteral("vexalone: --autostart on: %1; no entry is written.\n").arg(problem)).toLocal8Bit(),
            CommandLine::kExitBadCommandLine};
}
} // namespace

// The name checks come first; stat follows links, so a link to a regular file passes, while a
// dangling link gives ENOENT and "does not exist".
QString configFileProblem(const QString& path)
{
    if (QString problem = nameProblem(path); !problem.isEmpty())
        return problem;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return shown(path) + QStringLiteral(" does not exist");
        return shown(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        return shown(path) + QStringLiteral(" is not a regular file");
    return {};
}

QString entryPath(const QString& configHome)
{
    // Example: "/home/u/.config" gives "/home/u/.config/autostart/vexalone.desktop".
    return configHome + QStringLiteral("/autostart/vexalone.desktop");
}

// Example with a\b: the backslash is reserved, so the argument becomes "a\\b" inside double
// quotes, and the string escape then doubles both backslashes to give four. An empty argument
// becomes "".
QString execArgument(const QString& argument)
{
    QString quoted = argument;
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                               [](QChar c) { return kReserved.contains(c); });
    if (needsQuotes) {
        QString inner;
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // Done after the quoting and outside the reserved test, so 50% stays unquoted yet becomes
    // 50%%.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string escapes of the file format come on top of the quoting.
    QString escaped;
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray desktopEntry(const QString& executable, const QStringList& arguments)
{
    QString exec = execArgument(executable);
    for (const QString& argument : arguments)
        exec += QLatin1Char(' ') + execArgument(argument);
    // TryExec is a plain string: no quoting, no field codes, only the string escapes
    // (the path holds no control character, see nameProblem()).
    QString tryExec = executable;
    tryExec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=VeXaLoNe\n"
           "Comment=Keeps two chat accounts logged in\n"
           "TryExec=" +
           tryExec.toUtf8() +
           "\n"
           "Exec=" +
           exec.toUtf8() +
           "\n"
           "Icon=vexalone\n"
           "Terminal=false\n";
}

// QSaveFile writes to a temporary file and renames it on commit, so an existing entry is either
// replaced whole or left as it was. The folder is created first because the autostart folder may
// not exist yet.
ProgramReply turnOn(const QString& entryPath, const QString& executable, const QStringList& arguments)
{
    const QByteArray entry = desktopEntry(executable, arguments);
    QSaveFile file(entryPath);
    if (!QDir().mkpath(QFileInfo(entryPath).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(entry) != entry.size() || !file.commit()) {
        return {{},
                (QStringLiteral("vexalone: cannot write %1: %2\n").arg(entryPath, file.errorString())).toLocal8Bit(),
                kExitCannotWrite};
    }
    return {
        (QStringLiteral("Autostart on: %1 starts %2 at login.\n").arg(entryPath, displayCommand(executable, arguments)))
            .toLocal8Bit(),
        {},
        0};
}

ProgramReply turnOff(const QString& entryPath)
{
    // exists() follows links and is false for a dangling link; the isSymLink test makes such a
    // link get removed rather than reported as absent. A missing entry is still status 0.
    if (!QFileInfo::exists(entryPath) && !QFileInfo(entryPath).isSymLink())
        return {(QStringLiteral("Autostart off: there was no %1.\n").arg(entryPath)).toLocal8Bit(), {}, 0};
    QFile file(entryPath);
    if (!file.remove()) {
        return {{},
                (QStringLiteral("vexalone: cannot remove %1: %2\n").arg(entryPath, file.errorString())).toLocal8Bit(),
                kExitCannotWrite};
    }
    return {(QStringLiteral("Autostart off: removed %1.\n").arg(entryPath)).toLocal8Bit(), {}, 0};
}

// For off, neither the executable nor the options are looked at.
ProgramReply apply(bool on, const QString& configFile, bool noLog, bool hidden, bool noNotify)
{
    const QString path = entryPath(XdgBaseDirs::configHome());
    if (!on)
        return turnOff(path);
    // The file the program runs from, whatever link or working folder it was started by.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (const QString problem = nameProblem(executable); !problem.isEmpty())
        return refusal(problem);
    QStringList arguments;
    if (!configFile.isEmpty()) {
        // Resolved against the working folder now, because the login start runs from another one:
        // in /home/u, "conf/../my.ini" becomes "/home/u/my.ini".
        const QString config = QDir::cleanPath(QDir::current().absoluteFilePath(configFile));
        if (const QString problem = configFileProblem(config); !problem.isEmpty())
            return refusal(problem);
        arguments << QStringLiteral("--config") << config;
    }
    // The flags follow --config in a fixed order, whatever order they were typed in.
    if (noLog)
        arguments << QStringLiteral("--no-log");
    if (hidden)
        arguments << QStringLiteral("--hidden");
    if (noNotify)
        arguments << QStringLiteral("--no-notify");
    return turnOn(path, executable, arguments);
}

} // namespace Autostart
