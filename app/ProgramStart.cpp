#include "app/ProgramStart.h"

#include "app/KeyringModule.h"
#include "bots/SessionOutput.h"
#include "config/AccountLocks.h"
#include "config/ConfigFileCheck.h"
#include "config/LoadSettings.h"
#include "config/XdgBaseDirs.h"
#include "control/ControlFolder.h"
#include "control/ControlServer.h"
#include "output/SessionLog.h"
#include "secrets/CredentialFile.h"
#include "secrets/PasswordLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The session logs and the account locks: one folder for each home, whatever the session.
QString stateFolder()
{
    return XdgBaseDirs::stateHome() + QStringLiteral("/vexalone");
}

// A value from Config.ini in a message: control characters would break the line.
QString printable(const QByteArray& value)
{
    QString text = QString::fromUtf8(value);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

QByteArray refusedOnReread(const BotSettings& bot, qint64 ownerPid)
{
    return QStringLiteral("%1 on %2 is kept logged in by another copy of vexalone%3; this account stays logged out.")
        .arg(printable(bot.Username), printable(bot.Server),
             ownerPid > 0 ? QStringLiteral(" (PID %1)").arg(ownerPid) : QString())
        .toUtf8();
}

ConfigLocation locate(const CommandLine& commandLine)
{
    return locateConfig(ConfigSearch{commandLine.configFile, QDir::currentPath(),
                                     QCoreApplication::applicationDirPath(), XdgBaseDirs::configHome()});
}
} // namespace

ProgramStart::ProgramStart(const CommandLine& commandLine)
    : m_commandLine(commandLine)
    , m_location(locate(commandLine))
    , m_keyring(std::make_unique<KeyringModule>())
    , m_passwordLookup(std::make_unique<PasswordLookup>(CredentialFile::folderFromEnvironment(), *m_keyring))
{
    // A log past the process's file size limit, or a closed standard output, must fail the
    // write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

ProgramStart::~ProgramStart() = default;

void ProgramStart::release()
{
    m_control.reset();
    if (m_locks)
        m_locks->releaseAll();
}

void ProgramStart::serveStatus(const BotSessions& sessions, std::function<void()> showWindow)
{
    m_control = std::make_unique<ControlServer>(iniPath(), sessions, std::move(showWindow));
    if (const QString why = m_control->listen(ControlFolder::ownFolder()); !why.isEmpty()) {
        std::fprintf(stderr, "vexalone: --status cannot reach this copy: %s.\n", qPrintable(why));
        m_control.reset();
    }
}

bool ProgramStart::lockAccounts()
{
    if (!m_location.found())
        return true;
    const Settings settings = LoadSettings(m_location.path);
    m_locks = std::make_unique<AccountLocks>(stateFolder());
    // One order for every copy: two copies that each name the other's two accounts, in the
    // other order, cannot each take one lock and both be refused the second.
    std::array<BotSlot, kBotCount> order = kBotSlots;
    std::sort(order.begin(), order.end(), [&settings](BotSlot a, BotSlot b) {
        return AccountLocks::fileName(settings.bots[a].Username, settings.bots[a].Server) <
               AccountLocks::fileName(settings.bots[b].Username, settings.bots[b].Server);
    });
    for (BotSlot slot : order) {
        const BotSettings& bot = settings.bots[slot];
        const AccountLocks::Result result = m_locks->acquire(slot, bot.Username, bot.Server);
        const QString account = QStringLiteral("%1 on %2").arg(printable(bot.Username), printable(bot.Server));
        switch (result.outcome) {
        case AccountLocks::Outcome::Acquired:
        case AccountLocks::Outcome::NotNeeded:
            break;
        case AccountLocks::Outcome::HeldByOther:
            m_locks->releaseAll();
            m_otherCopyPid = result.ownerPid;
            m_otherCopyMessage = account + QStringLiteral(" is already kept logged in by another copy of vexalone") +
                                 (result.ownerPid > 0 ? QStringLiteral(" (PID %1)").arg(result.ownerPid) : QString()) +
                                 QStringLiteral("; this one ends without logging in.");
            return false;
        case AccountLocks::Outcome::Unavailable:
            // Better to run unguarded than not at all.
            std::fprintf(stderr, "vexalone: cannot lock %s (%s); a second copy logging it in would not be stopped.\n",
                         qPrintable(account), qPrintable(result.error));
            break;
        }
    }
    return true;
}

SessionOutput& ProgramStart::outputFor(SessionOutput& base)
{
    if (m_commandLine.noLog)
        return base;
    if (!m_log) {
        const Settings settings = LoadSettings(m_location.path);
        m_log = std::make_unique<SessionLog>(base, stateFolder(), SessionLog::fileNames(settings));
    }
    return *m_log;
}

QByteArray ProgramStart::takeOverAccount(BotSlot slot, const Settings& reread)
{
    const BotSettings& bot = reread.bots[slot];
    if (m_locks) {
        const AccountLocks::Result result = m_locks->acquire(slot, bot.Username, bot.Server);
        // Refused, the slot keeps its old account's lock: the user's Connect logs that
        // account in again.
        if (result.outcome == AccountLocks::Outcome::HeldByOther)
            return refusedOnReread(bot, result.ownerPid);
    }
    // Only once the account is ours: its log under the new name may be another copy's.
    if (m_log)
        m_log->switchFile(slot, SessionLog::fileNames(reread)[slot]);
    return {};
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
