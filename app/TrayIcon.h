#pragma once
// The notification-area icon. Reports a left double-click as restoreRequested();
// on hosts that report no double-click (StatusNotifierItem hosts send a single
// activation), that activation restores instead. Single and right clicks do
// nothing else, and the icon has no menu.
#include <QObject>

class QIcon;
class QSystemTrayIcon;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    static bool isAvailable();
    void add(const QIcon& icon, const QString& tooltip);
    void remove();
    bool isShown() const;
    QSystemTrayIcon& qtIcon() { return *m_icon; }

signals:
    void restoreRequested();

private:
    bool doubleClickReported();
    static bool hostSendsDoubleClick();

    QSystemTrayIcon* m_icon;
    bool m_doubleClickKnown = false;
    bool m_doubleClickReported = true;
};
