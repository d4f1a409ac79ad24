#pragma once
// Desktop notifications through the notification server of the session bus
// (org.freedesktop.Notifications), as "VeXaLoNe" with the desktop entry's name, so that the
// desktop groups them with the program. Nothing waits: whether a server owns the name is
// asked once, without blocking, and then followed as servers come and go; notices shown
// before the answer wait for it, and without a server they are dropped. Each notice
// belongs to a key (an account): one can replace that key's notice shown last (its id),
// so that an account's notice is updated in place. Bodies are escaped for servers that
// read them as markup.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCallWatcher;

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    enum class Server { kUnknown, kPresent, kAbsent };
    static constexpr int kOnceTimeoutMs = 2000;

    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    // Shows a notice for key, in place of key's notice shown last when replace is set.
    // body is plain text.
    void show(int key, bool replace, const QString& summary, const QString& body);
    Server server() const { return m_server; }

    // One notice on its own (for a copy about to end): done(shown) is called once the
    // server has taken it, or with false when there is none, the bus answers an error, or
    // timeoutMs have passed. Needs the event loop to run until then; context ends it early.
    static void showOnce(const QString& summary, const QString& body, QObject* context,
                         std::function<void(bool shown)> done, int timeoutMs = kOnceTimeoutMs,
                         const QDBusConnection& bus = QDBusConnection::sessionBus());

signals:
    // A Notify call was answered (tests wait for it).
    void answered(int key, bool shown);

private:
    struct Pending {
        bool replace = false;
        QString summary;
        QString body;
    };
    struct Key {
        uint id = 0;          // the server's id of the key's notice shown last
        bool calling = false; // a Notify call is unanswered
        bool waiting = false; // pending is to be shown
        Pending pending;
    };

    void serverOwnerChanged(const QString& newOwner);
    void setServer(Server server);
    void send(int key);
    void called(int key, QDBusPendingCallWatcher* call);

    QDBusConnection m_bus;
    Server m_server = Server::kUnknown;
    QHash<int, Key> m_keys;
    int m_callTimeoutMs = -1;
};
