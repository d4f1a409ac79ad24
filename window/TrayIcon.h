#pragma once
// The notification-area icon. Reports a left double-click as restoreRequested();
// on hosts that report no double-click (StatusNotifierItem hosts send a single
// activation), that activation restores instead. A right click opens the context
// menu the window gives it; single clicks do nothing else. Which kind of host it is,
// is asked when the icon is added, without waiting for the answer: until it comes,
// the icon takes the host for one that reports double-clicks.
#include <QObject>

#include <functional>

class QIcon;
class QMenu;
class QSystemTrayIcon;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Finds out whether the notification area reports double-clicks and hands the
    // answer to answer, later or at once; answer must not be called after context is
    // destroyed. It must not block: it runs on the user-interface thread.
    using HostCheck = std::function<void(QObject* context, std::function<void(bool sendsDoubleClick)> answer)>;

    explicit TrayIcon(QObject* parent = nullptr);

    static bool isAvailable();
    void add(const QIcon& icon, const QString& tooltip);
    void setTooltip(const QString& tooltip);
    // A change of look; the same icon again changes nothing.
    void setIcon(const QIcon& icon);
    // The menu stays the caller's.
    void setContextMenu(QMenu* menu);
    void remove();
    bool isShown() const;
    // For tests only: the toolkit's icon, and a host of their own instead of the
    // session bus's.
    QSystemTrayIcon& qtIcon() { return *m_icon; }
    void setHostCheck(HostCheck check) { m_hostCheck = std::move(check); }

signals:
    void restoreRequested();

private:
    static void askSessionBus(QObject* context, std::function<void(bool sendsDoubleClick)> answer);

    QSystemTrayIcon* m_icon;
    HostCheck m_hostCheck;
    bool m_doubleClickReported = true;
};
