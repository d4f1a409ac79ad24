#include "app/ProgramStart.h"

#include "bots/SessionOutput.h"
#include "config/ConfigFileCheck.h"
#include "config/ConfigLock.h"
#include "config/LoadSettings.h"
#include "config/XdgBaseDirs.h"
#include "output/SessionLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
ConfigLocation locate(const CommandLine& commandLine)
{
    return locateConfig(ConfigSearch{commandLine.configFile, QDir::currentPath(),
                                     QCoreApplication::applicationDirPath(), XdgBaseDirs::configHome()});
}
} // namespace

ProgramStart::ProgramStart(const CommandLine& commandLine) : m_commandLine(commandLine), m_location(locate(commandLine))
{
    // A log past the process's file size limit, or a closed standard output, must fail the
    // write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

ProgramStart::~ProgramStart() = default;

void ProgramStart::releaseLock()
{
    m_lock.reset();
}

bool ProgramStart::lockConfig()
{
    if (!m_location.found())
        return true;
    // $XDG_RUNTIME_DIR, or a private folder of Qt's under /tmp when that is unset or unfit.
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString canonical = QFileInfo(m_location.path).canonicalFilePath();
    if (!runtimeDir.isEmpty()) {
        m_lock = std::make_unique<ConfigLock>(ConfigLock::lockFilePath(runtimeDir, canonical));
        switch (m_lock->acquire()) {
        case ConfigLock::Outcome::Acquired:
            return true;
        case ConfigLock::Outcome::HeldByOther:
            return refuse(canonical);
        case ConfigLock::Outcome::Unavailable:
            break;
        }
    }
    // Better to run unguarded than not at all.
    std::fprintf(stderr, "vexalone: no runtime folder to lock %s in; a second copy with it would not be stopped.\n",
                 qPrintable(canonical));
    return true;
}

bool ProgramStart::refuse(const QString& canonicalConfigPath)
{
    const QString owner = m_lock->ownerPid() > 0 ? QStringLiteral("(PID %1) ").arg(m_lock->ownerPid()) : QString();
    m_otherCopyMessage = QStringLiteral("Another copy of vexalone %1already runs with %2; this one ends without "
                                        "logging in.")
                             .arg(owner, canonicalConfigPath);
    return false;
}

SessionOutput& ProgramStart::outputFor(SessionOutput& base)
{
    if (m_commandLine.noLog)
        return base;
    if (!m_log) {
        const Settings settings = LoadSettings(m_location.path);
        m_log = std::make_unique<SessionLog>(
            base, XdgBaseDirs::stateHome() + QStringLiteral("/vexalone"),
            SessionLog::fileNames(settings.bots[kBot1].Username, settings.bots[kBot2].Username));
    }
    return *m_log;
}

QByteArray ProgramStart::configProblem() const
{
    if (!m_location.found())
        return "no configuration file found";
    const QByteArray why = whyUnreadable();
    return why.isEmpty() ? why : "cannot read " + why;
}

QByteArray ProgramStart::whyUnreadable() const
{
    const QByteArray name = QFile::encodeName(m_location.path);
    if (!isConfigFile(m_location.path))
        return name + ": it is not a file";
    // O_NONBLOCK: whatever stands there by now, opening it must not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return name + ": " + std::strerror(errno);
    ::close(fd);
    return {};
}

void ProgramStart::showConfigNotices(SessionOutput& output) const
{
    if (!m_location.found()) {
        output.showNotice(missingConfigNotice(m_location.searched));
        return;
    }
    if (const QByteArray why = whyUnreadable(); !why.isEmpty()) {
        output.showNotice("Cannot read " + why + ", so no account is logged in.");
        return;
    }
    for (const QByteArray& notice : configFileNotices(m_location.path))
        output.showNotice(notice);
}
