/*
 * Builds one icon per look once, at construction, from the program icon, then reapplies look and
 * tooltip to the tray icon whenever any slot's account state emits changed. look() collects each
 * slot's phase and hands them, with whether the sessions are configured, to trayLook; icon() picks
 * the prebuilt icon for that look.
 */
#include "window/TrayStatus.h"

#include "bots/BotSessions.h"
#include "ui/TrayTooltip.h"
#include "window/TrayIcon.h"
#include "window/TrayLookIcon.h"

#include <QImage>

TrayStatus::TrayStatus(TrayIcon& icon, const BotSessions& sessions, QObject* parent)
    : QObject(parent)
    , m_trayIcon(icon)
    , m_sessions(sessions)
{
    const QImage programIcon(QStringLiteral(":/assets/icon.png"));
    // The array is indexed by the look's integer value, so the three looks must map to 0, 1 and 2.
    for (TrayLook look : {TrayLook::kAllInChannel, TrayLook::kSomeOut, TrayLook::kNoneInChannel})
        m_icons.at(int(look)) = TrayLookIcon::icon(look, programIcon);
    for (BotSlot slot : kBotSlots)
        connect(&m_sessions[slot].state(), &AccountState::changed, this, &TrayStatus::refresh);
}

TrayLook TrayStatus::look() const
{
    QList<AccountState::Phase> phases;
    for (BotSlot slot : kBotSlots)
        phases << m_sessions[slot].state().phase();
    return trayLook(phases, m_sessions.isConfigured());
}

QIcon TrayStatus::icon() const
{
    return m_icons.at(int(look()));
}

QString TrayStatus::tooltip() const
{
    QList<TrayTooltipAccount> accounts;
    for (BotSlot slot : kBotSlots) {
        const AccountState& state = m_sessions[slot].state();
        // Names come from the current settings, so a refresh after a reread shows renamed
        // accounts.
        accounts.append({m_sessions.settings().bots[slot].Username, state.phase(), state.sinceWallMs()});
    }
    return trayTooltip(accounts);
}

void TrayStatus::refresh()
{
    m_trayIcon.setIcon(icon());
    m_trayIcon.setTooltip(tooltip());
}
