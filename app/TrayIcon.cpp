#include "app/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick ||
            (reason == QSystemTrayIcon::Trigger && !doubleClickReported()))
            emit restoreRequested();
    });
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add(const QIcon& icon, const QString& tooltip)
{
    m_doubleClickKnown = false;
    m_icon->setIcon(icon);
    m_icon->setToolTip(tooltip);
    m_icon->show();
}

void TrayIcon::remove()
{
    m_icon->hide();
}

bool TrayIcon::isShown() const
{
    return m_icon->isVisible();
}

bool TrayIcon::doubleClickReported()
{
    // Asked at the first click rather than when the icon is added: the session bus
    // connection and its thread are then not paid for at start-up, nor at all where
    // the icon is never clicked.
    if (!m_doubleClickKnown) {
        m_doubleClickReported = hostSendsDoubleClick();
        m_doubleClickKnown = true;
    }
    return m_doubleClickReported;
}

bool TrayIcon::hostSendsDoubleClick()
{
    // Qt talks to a StatusNotifierItem host whenever one is registered on the
    // session bus; such hosts have one "activate" and no double-click. Otherwise
    // the icon is an XEmbed window, which sees real double-clicks.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher))
        return true;
    QDBusInterface iface(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return !iface.property("IsStatusNotifierHostRegistered").toBool();
}
