/*
 * Sends notices to the session bus's notification server through asynchronous Notify calls, with
 * at most one call out per key at a time. The constructor learns whether a server is present from
 * a NameHasOwner call and an owner watcher, and setServer() then sends or drops the texts that
 * wait. show() stores a key's newest texts in its Pending, send() takes them, and called() keeps
 * the id the server returned and sends again if newer texts came meanwhile. showOnce() wraps a
 * throwaway instance whose callback runs once, on the first answer or on the timeout.
 */
#include "desktop/DesktopNotifications.h"

#include "desktop/NoticeText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kAppName = QStringLiteral("VeXaLoNe");
const QString kDesktopEntry = QStringLiteral("io.github.vexalone.VeXaLoNe");
const QString kIconName = QStringLiteral("vexalone");
// -1 lets the server choose how long the notice stays up.
constexpr int kServerDecidesTimeout = -1;
// The only key used by an instance made by showOnce().
constexpr int kOnceKey = 0;
} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // Without a connection no server can be reached, so every later show() answers false at once.
    if (!m_bus.isConnected()) {
        m_server = Server::kAbsent;
        return;
    }
    // The watcher is set up before NameHasOwner is asked, so an owner change that comes before the
    // answer is not missed.
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { serverOwnerChanged(newOwner); });
    const QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
        << kService;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        // An error reply counts as no server.
        const QDBusPendingReply<bool> reply = *answer;
        // An owner change seen meanwhile is newer than this answer.
        if (m_server == Server::kUnknown)
            setServer(!reply.isError() && reply.value() ? Server::kPresent : Server::kAbsent);
    });
}

void DesktopNotifications::serverOwnerChanged(const QString& newOwner)
{
    // A new server knows nothing of the old one's ids.
    for (Key& key : m_keys)
        key.id = 0;
    // An empty new owner means the name was released.
    setServer(newOwner.isEmpty() ? Server::kAbsent : Server::kPresent);
}

void DesktopNotifications::setServer(Server server)
{
    m_server = server;
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        // Only keys with texts still to go out are touched; when the server goes, each of them is
        // answered false and its texts are dropped.
        if (!it->waiting)
            continue;
        if (server == Server::kAbsent) {
            it->waiting = false;
            emit answered(it.key(), false);
        } else if (!it->calling) {
            send(it.key());
        }
    }
}

void DesktopNotifications::show(int key, bool replace, const QString& summary, const QString& body)
{
    // operator[] creates the key's state on first use, with id 0.
    Key& state = m_keys[key];
    if (m_server == Server::kAbsent) {
        emit answered(key, false);
        return;
    }
    // A notice of its own that is still to go out stays one, with the newer texts.
    const bool keepsOwn = state.waiting && !state.pending.replace;
    // Example: show(k, false, a) and then show(k, true, b) before the first went out gives
    // keepsOwn true and replace false, so one new notice goes out with b's texts.
    state.pending = {replace && !keepsOwn, summary, body};
    state.waiting = true;
    // While the server is unknown the texts wait for setServer(); while a call is out they wait
    // for called().
    if (m_server == Server::kPresent && !state.calling)
        send(key);
}

void DesktopNotifications::send(int key)
{
    Key& state = m_keys[key];
    // Cleared before the call, so texts shown meanwhile set it again and go out after the answer.
    state.waiting = false;
    state.calling = true;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The id is passed only when replacing; an id of 0 makes the server create a notice, as
    // happens for a key never shown and after a server change.
    notify << kAppName << uint(state.pending.replace ? state.id : 0) << kIconName << state.pending.summary
           << NoticeText::bodyMarkup(state.pending.body) << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), kDesktopEntry}} << kServerDecidesTimeout;
    // m_callTimeoutMs stays at -1, the bus's default, unless showOnce() set it.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(notify, m_callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* answer) { called(key, answer); });
}

void DesktopNotifications::called(int key, QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    Key& state = m_keys[key];
    state.calling = false;
    // On an error the id shown last is kept, so a later replace still targets that notice.
    if (!reply.isError())
        state.id = reply.value();
    emit answered(key, !reply.isError());
    // Texts that came during the call go out now, if the server is still present.
    if (state.waiting && m_server == Server::kPresent)
        send(key);
}

void DesktopNotifications::showOnce(const QString& summary, const QString& body, QObject* context,
                                    std::function<void(bool shown)> done, int timeoutMs, const QDBusConnection& bus)
{
    // The instance is a child of context, so deleting context also deletes it, along with its
    // timer and connections, and done is never called.
    auto* notifications = new DesktopNotifications(bus, context);
    notifications->m_callTimeoutMs = timeoutMs;
    // Shared by both paths; exchange empties it on the first call, so done runs once whether the
    // answer or the timeout comes first.
    auto finish = std::make_shared<std::function<void(bool)>>([notifications, done](bool shown) {
        done(shown);
        notifications->deleteLater();
    });
    const auto once = [finish](bool shown) {
        if (*finish)
            std::exchange(*finish, nullptr)(shown);
    };
    connect(notifications, &DesktopNotifications::answered, notifications, [once](int, bool shown) { once(shown); });
    // The timer also covers an unknown server whose NameHasOwner answer never arrives.
    QTimer::singleShot(timeoutMs, notifications, [once] { once(false); });
    notifications->show(kOnceKey, false, summary, body);
}
