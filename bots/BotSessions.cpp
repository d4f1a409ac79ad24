/*
 * Makes one session per slot, all sharing one Settings and one anti-idle counter, and applies
 * program-wide actions to each session in slot order. reload() copies the settings in use before
 * reconnecting anything, because each ConnectBot() refills the shared settings for both slots, and
 * afterwards puts that copy back for every slot it did not reconnect.
 */
#include "bots/BotSessions.h"

#include "bots/ChangedSlots.h"
#include "bots/ChatColour.h"
#include "bots/SessionOutput.h"
#include "secrets/PasswordLookup.h"

using namespace ChatColour;

BotSessions::BotSessions(const QString& iniPath, SessionOutput& output)
    : m_configured(!iniPath.isEmpty())
    , m_output(output)
{
    for (BotSlot slot : kBotSlots)
        m_sessions[slot] = std::make_unique<BotSession>(slot, m_settings, iniPath, output, m_antiIdleCount);
}

BotSessions::~BotSessions() = default;

void BotSessions::start()
{
    for (const auto& session : m_sessions) {
        // ConnectBot() requires a closed socket, so each session is closed first.
        session->Close();
        if (m_configured)
            session->ConnectBot();
        else
            session->disconnectByUser("No Config.ini was found.");
    }
}

void BotSessions::setPasswordLookup(PasswordLookup& lookup)
{
    for (const auto& session : m_sessions) {
        session->setPasswordLookup(&lookup);
        BotSession* const masked = session.get();
        // The session is the connection's context object, so Qt drops the connection when that
        // session is destroyed.
        QObject::connect(&lookup, &PasswordLookup::passwordFound, masked, [masked] { masked->maskPasswords(); });
    }
}

void BotSessions::closeAll()
{
    for (const auto& session : m_sessions)
        session->Close();
}

void BotSessions::reload(const Settings& reread, const QList<BotSlot>& reconnect)
{
    // Taken before any ConnectBot(), which would overwrite both slots' values.
    const Settings inUse = m_settings;
    const QList<BotSlot> changed = changedSlots(inUse, reread);
    for (BotSlot slot : kBotSlots) {
        if (reconnect.contains(slot)) {
            m_output.AddChat(slot, "INFO:", kTeal, " Config.ini re-read: new settings, reconnecting...\r\n", kGreen);
            m_sessions[slot]->Close();
            // Reads Config.ini again, for both slots.
            m_sessions[slot]->ConnectBot();
        } else if (!changed.contains(slot)) {
            m_output.AddChat(slot, "INFO:", kTeal, " Config.ini re-read: no change\r\n", kGreen);
        }
    }
    // A slot left alone goes on with the values its connection uses, even if the file
    // changed again between the reads.
    for (BotSlot slot : kBotSlots) {
        // For example, with one slot reconnected and the other changed but refused, the first
        // slot's ConnectBot() also loaded the other's new values; this puts the values in use
        // back.
        if (!reconnect.contains(slot))
            m_settings.bots[slot] = inUse.bots[slot];
    }
    // A connection that stays may be shown the other account's new password.
    for (const auto& session : m_sessions)
        session->maskPasswords();
}

void BotSessions::leaveDown(BotSlot slot, const QByteArray& reason)
{
    m_sessions[slot]->disconnectByUser(reason);
    m_output.AddChat(slot, reason + "\r\n", kRed);
}
