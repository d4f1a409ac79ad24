#pragma once
// A TCP client socket with the event model the bot sessions are written against:
// every outcome of Connect() (success, refusal, failed look-up, timeout) arrives
// later as an event, after Connect() has returned; Close() and destruction raise no
// event; a server closing the connection is one closedByPeer(), never an error plus
// a close. State() is kConnected only while connected and kClosed after Close().
// dataArrived() comes again, from the event loop, for as long as received bytes
// wait unread, so a handler may read them a part at a time. Bytes go out and come in
// unchanged. A numeric IPv4 or IPv6 address is connected to as it is, with no look-up;
// a host name is looked up once per attempt and its addresses are tried in the
// resolver's order, each with a timeout of its own.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QHostInfo;
class QTcpSocket;
class QTimer;

class Socket : public QObject {
    Q_OBJECT
public:
    enum StateValue {
        kClosed = 0,
        kResolvingHost = 4,
        kConnecting = 6,
        kConnected = 7,
        kClosing = 8, // the server closed the connection; waiting for Close()
        kError = 9,   // the attempt or the connection failed; waiting for Close()
    };
    // Per address: a host whose first address drops connection attempts is still
    // reached on its second within a bound the user will wait for.
    static constexpr int kConnectTimeoutMs = 10000;
    // The system's resolver gives up on its own after its timeouts and retries; this
    // only bounds a look-up that would hang beyond them.
    static constexpr int kLookupTimeoutMs = 30000;
    // At most 256 KiB wait unread in the socket, so a flooding server is throttled
    // by TCP instead of growing our memory.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    // TCP keepalive: a quiet chat connection carries no traffic at all, so a peer
    // that vanished without closing is only noticed by these probes.
    struct KeepAlive {
        int idleS = 60;
        int intervalS = 10;
        int probes = 6;
    };

    // Looks host up and hands the result to done, later or at once; done must not be
    // called after context is destroyed. The default asks the system's resolver. Never
    // called for a numeric address.
    using Resolver =
        std::function<void(const QString& host, QObject* context, std::function<void(const QHostInfo&)> done)>;

    explicit Socket(QObject* parent = nullptr);
    ~Socket() override;

    void setRemoteHost(const QByteArray& host) { m_remoteHost = host; }
    QByteArray RemoteHost() const { return m_remoteHost; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    quint16 RemotePort() const { return m_remotePort; }

    StateValue State() const { return m_state; }
    // Starts an attempt to RemoteHost:RemotePort and returns at once. An attempt or
    // connection still open is dropped first, silently.
    void Connect();
    // Ends the connection or the attempt at once; raises no event.
    void Close();
    // Queues the bytes; ignored unless connected.
    void SendData(const QByteArray& bytes);
    // Takes every byte received and not yet read.
    QByteArray GetData();
    // Takes at most maxBytes of them, oldest first; the rest stays in the socket and
    // raises dataArrived() again.
    QByteArray GetData(qint64 maxBytes);
    // Raises now the closedByPeer() or errorOccurred() that waits for the event loop
    // (State() is then kClosing or kError), so that a caller about to Close() does
    // not drop the news with it. It is not raised again later.
    void deliverPendingEvent();

    // Shorter bounds and other resolvers for tests; the defaults are what the
    // program uses.
    void setConnectTimeoutMs(int ms);
    void setKeepAlive(const KeepAlive& keepAlive) { m_keepAlive = keepAlive; }
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

signals:
    void connected();
    void dataArrived();
    void closedByPeer();
    void errorOccurred(const QString& description);

private:
    enum class PendingEvent { kNone, kClosedByPeer, kError };

    void onResolved(const QHostInfo& info);
    void connectToNextAddress();
    void onQtConnected();
    void onQtError();
    void onQtDisconnected();
    void onTimeout();
    void raiseDataArrival();
    void fail(const QString& description);
    void finishWithClose();
    void raiseLater(PendingEvent event, const QString& description);
    void dropQtSocket();
    void applyKeepAlive();
    // Delivers an event from the event loop, unless Close() or a new Connect() has
    // happened since it was queued.
    template <typename Fn>
    void post(Fn fn);

    QByteArray m_remoteHost;
    quint16 m_remotePort = 0;
    StateValue m_state = kClosed;
    quint64 m_generation = 0;
    bool m_dataArrivalQueued = false;
    PendingEvent m_pendingEvent = PendingEvent::kNone;
    QString m_pendingDescription;
    Resolver m_resolver;
    // The addresses of this attempt, and the failure of the last one tried.
    QList<QHostAddress> m_addresses;
    qsizetype m_nextAddress = 0;
    QString m_lastError;
    QTcpSocket* m_qt = nullptr;
    // Bounds the look-up, then each address's attempt.
    QTimer* m_timeout;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    KeepAlive m_keepAlive;
};
