#pragma once
// What the window and the headless mode do alike before the sessions start: find the
// Config.ini, make sure no other copy keeps one of its accounts logged in, tell the user
// what is amiss with it, and put the session log in front of the output unless --no-log.
// Needs the application object (for the executable's folder); lives as long as the
// sessions.
#include "app/CommandLine.h"
#include "config/BotSettings.h"
#include "config/BotSlot.h"
#include "config/ConfigLocation.h"

#include <QString>

#include <functional>
#include <memory>

class AccountLocks;
class BotSessions;
class ControlServer;
class Keyring;
class PasswordLookup;
class SessionLog;
class SessionOutput;

class ProgramStart {
public:
    static constexpr int kExitOtherCopyRuns = 1;
    // EX_CONFIG of sysexits.h: the headless mode has no usable Config.ini.
    static constexpr int kExitConfigError = 78;

    explicit ProgramStart(const CommandLine& commandLine);
    ~ProgramStart();

    // The Config.ini to use; empty when none was found, and the sessions stay down.
    QString iniPath() const { return m_location.path; }
    // Why the Config.ini cannot be used now, as words to go into a sentence ("no
    // configuration file found", "cannot read FILE: Permission denied"); empty when it can.
    QByteArray configProblem() const;

    // Takes the lock of each account that Config.ini logs in. False when another copy
    // holds one: the program must end without logging in; otherCopyMessage() says which
    // account and which copy. With no Config.ini, nothing is locked (nothing logs in).
    bool lockAccounts();
    QString otherCopyMessage() const { return m_otherCopyMessage; }
    // That copy's process ID; 0 when unknown.
    qint64 otherCopyPid() const { return m_otherCopyPid; }
    // Answers --status and a second start on the copy's socket, from now until release();
    // showWindow brings the window forward (none without a window). Without a socket the
    // copy runs on, after one line on standard error.
    void serveStatus(const BotSessions& sessions, std::function<void()> showWindow = {});
    // Frees the locks and removes the status socket now, before an end that runs no
    // destructor (the kernel would free the locks with the process anyway).
    void release();

    // Where the sessions write: the session log in front of base, or base with --no-log.
    // The log is opened here, once; base must outlive this object's use of it.
    SessionOutput& outputFor(SessionOutput& base);
    // Config.ini was re-read and the slot's settings changed: the slot takes the lock of
    // its new account, and its log goes on under the new account's name. Empty when the
    // slot may log in with its new values; else why not, for its pane, and the slot keeps
    // the account it had, its lock and its log.
    QByteArray takeOverAccount(BotSlot slot, const Settings& reread);
    // Where the sessions look up a password that Config.ini leaves out: the credentials
    // folder that systemd gave this process, then the desktop keyring.
    PasswordLookup& passwordLookup() { return *m_passwordLookup; }
    // The desktop keyring that look-up asks, its module loaded at the first request: the
    // one of the program, for whatever else must reach the keyring.
    Keyring& keyring() { return *m_keyring; }
    // The notices about the configuration (none found, unreadable, too big, open to
    // others), in red.
    void showConfigNotices(SessionOutput& output) const;

private:
    // "FILE: Permission denied"; empty when the Config.ini found can be read.
    QByteArray whyUnreadable() const;

    const CommandLine m_commandLine;
    const ConfigLocation m_location;
    std::unique_ptr<AccountLocks> m_locks;
    std::unique_ptr<SessionLog> m_log;
    std::unique_ptr<Keyring> m_keyring;
    std::unique_ptr<PasswordLookup> m_passwordLookup;
    QString m_otherCopyMessage;
    qint64 m_otherCopyPid = 0;
    std::unique_ptr<ControlServer> m_control;
};
