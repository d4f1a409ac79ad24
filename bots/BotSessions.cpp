#include "bots/BotSessions.h"

BotSessions::BotSessions(const QString& iniPath, SessionOutput& output) : m_configured(!iniPath.isEmpty())
{
    for (BotSlot slot : kBotSlots)
        m_sessions[slot] = std::make_unique<BotSession>(slot, m_settings, iniPath, output, m_antiIdleCount);
}

BotSessions::~BotSessions() = default;

void BotSessions::start()
{
    for (const auto& session : m_sessions) {
        session->Close();
        if (m_configured)
            session->ConnectBot();
        else
            session->disconnectByUser();
    }
}

void BotSessions::closeAll()
{
    for (const auto& session : m_sessions)
        session->Close();
}
