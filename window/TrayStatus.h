#pragma once
// Keeps the tray icon's look and tooltip in step with both accounts: redrawn whenever
// an account's state changes, and on request after Config.ini was read again (the
// names may have changed).
#include "ui/TrayLook.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <array>

class BotSessions;
class TrayIcon;

class TrayStatus : public QObject {
    Q_OBJECT
public:
    // Both must outlive this.
    TrayStatus(TrayIcon& icon, const BotSessions& sessions, QObject* parent = nullptr);

    // The icon for the present look, and the tooltip.
    QIcon icon() const;
    QString tooltip() const;
    TrayLook look() const;
    // Hands the present look and tooltip to the tray icon.
    void refresh();

private:
    TrayIcon& m_trayIcon;
    const BotSessions& m_sessions;
    std::array<QIcon, 3> m_icons;
};
