#include "window/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_hostCheck(askSessionBus)
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Trigger && !m_doubleClickReported))
            emit restoreRequested();
    });
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setTooltip(const QString& tooltip)
{
    m_icon->setToolTip(tooltip);
}

void TrayIcon::setIcon(const QIcon& icon)
{
    // A host redraws, or fetches the pictures again over D-Bus, at every change.
    if (icon.cacheKey() != m_icon->icon().cacheKey())
        m_icon->setIcon(icon);
}

void TrayIcon::setContextMenu(QMenu* menu)
{
    m_icon->setContextMenu(menu);
}

void TrayIcon::add(const QIcon& icon, const QString& tooltip)
{
    m_doubleClickReported = true;
    m_hostCheck(this, [this](bool sendsDoubleClick) { m_doubleClickReported = sendsDoubleClick; });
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

void TrayIcon::askSessionBus(QObject* context, std::function<void(bool sendsDoubleClick)> answer)
{
    // Qt talks to a StatusNotifierItem host whenever one is registered on the
    // session bus; such hosts have one "activate" and no double-click. Otherwise
    // the icon is an XEmbed window, which sees real double-clicks. The question
    // goes out without waiting for its answer, so a stalled bus cannot hang a
    // click (connecting to the bus itself is still synchronous; the toolkit's
    // own tray code has done that by now). A bus without the watcher answers
    // with an error, which means no such host.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(true);
        return;
    }
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context, [call, answer] {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        answer(!(reply.isValid() && reply.value().variant().toBool()));
        call->deleteLater();
    });
}
