#pragma once
// Both accounts' sessions with what they share: the settings each ConnectBot() refills
// and the anti-idle counter both timers count in. The window and the headless mode
// hold their sessions in one of these. The sessions' timers start counting when it is
// made.
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "config/BotSettings.h"
#include "config/BotSlot.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>

class PasswordLookup;
class SessionOutput;

class BotSessions {
public:
    // An empty iniPath: no configuration was found, and start() leaves both down.
    BotSessions(const QString& iniPath, SessionOutput& output);
    ~BotSessions();

    BotSession& operator[](BotSlot slot) const { return *m_sessions.at(slot); }
    // The values the sessions log in with.
    const Settings& settings() const { return m_settings; }
    // False when made without a Config.ini: there is nothing to re-read then.
    bool isConfigured() const { return m_configured; }

    // The start-up: each session in turn closed and then logged in; or, with no
    // configuration to log in with, both left down with their watchdogs off, so that
    // nothing retries an empty server name every period.
    void start();
    void closeAll();
    // Where each session looks up a password that Config.ini leaves out (see
    // BotSession::setPasswordLookup); set before start(). A password found there is
    // masked in both sessions from then on.
    void setPasswordLookup(PasswordLookup& lookup);

    // Config.ini re-read (SIGHUP). Each slot in reconnect (those changedSlots() finds,
    // less any the caller has refused and left down) is closed and logged in anew with
    // its new values, after one line in its pane saying so; its watchdog stays on or off
    // as the user left it. A slot whose values did not
    // change keeps its connection and gets one quiet line; a changed slot left out of
    // reconnect gets nothing from here. Every slot not reconnected keeps the values in use.
    void reload(const Settings& reread, const QList<BotSlot>& reconnect);
    // Keeps slot down until the user connects it: closed, its watchdog off, and why in red
    // in its pane. For an account whose new settings may not be used.
    void leaveDown(BotSlot slot, const QByteArray& reason);

private:
    const bool m_configured;
    SessionOutput& m_output;
    Settings m_settings;
    AntiIdleCounter m_antiIdleCount;
    std::array<std::unique_ptr<BotSession>, kBotCount> m_sessions;
};
