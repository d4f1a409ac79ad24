#pragma once
// Both accounts' sessions with what they share: the settings each ConnectBot() refills
// and the anti-idle counter both timers count in. The window and the headless mode
// hold their sessions in one of these. The sessions' timers start counting when it is
// made.
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "config/BotSettings.h"
#include "config/BotSlot.h"

#include <QString>

#include <array>
#include <memory>

class SessionOutput;

class BotSessions {
public:
    // An empty iniPath: no configuration was found, and start() leaves both down.
    BotSessions(const QString& iniPath, SessionOutput& output);
    ~BotSessions();

    BotSession& operator[](BotSlot slot) const { return *m_sessions.at(slot); }
    const Settings& settings() const { return m_settings; }

    // The start-up: each session in turn closed and then logged in; or, with no
    // configuration to log in with, both left down with their watchdogs off, so that
    // nothing retries an empty server name every period.
    void start();
    void closeAll();

private:
    const bool m_configured;
    Settings m_settings;
    AntiIdleCounter m_antiIdleCount;
    std::array<std::unique_ptr<BotSession>, kBotCount> m_sessions;
};
