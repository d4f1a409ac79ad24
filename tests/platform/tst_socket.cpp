// The socket layer's promises: every outcome of Connect() arrives as a later
// event, Close() and destruction raise nothing, a server's close is one Close
// event, State() follows the connection, bytes pass unchanged, and an attempt that
// hangs ends with a timeout error.
#include "LoopbackPeer.h"
#include "platform/Socket.h"

#include <QSignalSpy>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr quint16 kPort = 6112;
constexpr int kWaitMs = 5000;

struct Spies {
    explicit Spies(Socket& s)
        : connected(&s, &Socket::connected),
          data(&s, &Socket::dataArrived),
          closed(&s, &Socket::closedByPeer),
          failed(&s, &Socket::errorOccurred)
    {
    }
    int total() const { return connected.size() + data.size() + closed.size() + failed.size(); }
    QSignalSpy connected, data, closed, failed;
};

void aim(Socket& s, const QByteArray& host)
{
    s.setRemoteHost(host);
    s.setRemotePort(kPort);
}

// A fresh peer on address, and s connected to it as both ends see it.
bool connectToPeer(Socket& s, Spies& spies, LoopbackPeer& peer, const char* address)
{
    if (!peer.listen(address, kPort))
        return false;
    aim(s, address);
    s.Connect();
    return spies.connected.wait(kWaitMs) && peer.waitForConnections(1);
}
}  // namespace

class TestSocket : public QObject {
    Q_OBJECT
private slots:
    void connectArrivesAsALaterEvent()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.21", kPort));
        Socket s;
        Spies spies(s);
        aim(s, "127.0.0.21");
        s.Connect();
        QCOMPARE(spies.total(), 0);
        QVERIFY(s.State() != Socket::kConnected);
        QVERIFY(spies.connected.wait(kWaitMs));
        QCOMPARE(s.State(), Socket::kConnected);
        QCOMPARE(spies.failed.size(), 0);
    }

    void failuresArriveAsLaterErrorEvents_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("refused") << QByteArray("127.0.0.22");
        QTest::newRow("name does not resolve") << QByteArray("no-such-host.invalid");
        QTest::newRow("empty name") << QByteArray();
    }
    void failuresArriveAsLaterErrorEvents()
    {
        QFETCH(QByteArray, host);
        Socket s;
        Spies spies(s);
        aim(s, host);
        s.Connect();
        QCOMPARE(spies.total(), 0);
        QVERIFY(spies.failed.wait(kWaitMs));
        QCOMPARE(spies.failed.size(), 1);
        QVERIFY(!spies.failed[0].at(0).toString().isEmpty());
        QCOMPARE(spies.connected.size(), 0);
        QVERIFY(s.State() != Socket::kConnected && s.State() != Socket::kClosed);
        s.Close();
        QCOMPARE(s.State(), Socket::kClosed);
    }

    // The toolkit reports a reset like an orderly close; either way the server
    // ended the connection, and the program sees it once, after the data it sent.
    void serverEndIsOneCloseEvent_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QByteArray>("lastWords");
        QTest::newRow("orderly close after a line") << false << QByteArray("bye\r\n");
        QTest::newRow("reset") << true << QByteArray();
    }
    void serverEndIsOneCloseEvent()
    {
        QFETCH(bool, reset);
        QFETCH(QByteArray, lastWords);
        LoopbackPeer peer;
        Socket s;
        Spies spies(s);
        QVERIFY(connectToPeer(s, spies, peer, "127.0.0.23"));
        if (!lastWords.isEmpty())
            peer.send(0, lastWords);
        if (reset)
            peer.resetConnection(0);
        else
            peer.closeConnection(0);
        QVERIFY(spies.closed.wait(kWaitMs));
        QTest::qWait(100);
        QCOMPARE(spies.closed.size(), 1);
        QCOMPARE(spies.failed.size(), 0);
        QCOMPARE(s.GetData(), lastWords);
        QCOMPARE(s.State(), Socket::kClosing);
        s.Close();
        QCOMPARE(s.State(), Socket::kClosed);
    }

    void closeAndDestroyRaiseNothing()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.25", kPort));
        auto* s = new Socket;
        Spies spies(*s);
        aim(*s, "127.0.0.25");
        s->Connect();
        QVERIFY(spies.connected.wait(kWaitMs));
        s->Close();
        QCOMPARE(s->State(), Socket::kClosed);
        s->Close();  // on a closed socket: nothing
        s->Connect();
        s->Close();  // an attempt abandoned before its outcome
        QTest::qWait(200);
        QCOMPARE(spies.total(), 1);
        s->Connect();
        QVERIFY(spies.connected.wait(kWaitMs));
        QSignalSpy destroyed(s, &QObject::destroyed);
        delete s;
        QCOMPARE(destroyed.size(), 1);
        QCOMPARE(spies.total(), 2);
    }

    void bytesPassUnchanged()
    {
        LoopbackPeer peer;
        Socket s;
        Spies spies(s);
        QVERIFY(connectToPeer(s, spies, peer, "127.0.0.26"));
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        s.SendData(all);
        QVERIFY(peer.waitForBytes(0, all.size()));
        QCOMPARE(peer.received(0), all);
        peer.send(0, all);
        QByteArray got;
        QVERIFY(QTest::qWaitFor([&] { got += s.GetData(); return got.size() >= all.size(); }, kWaitMs));
        QCOMPARE(got, all);
    }

    // A handler that reads only part of what waits gets the event again for the
    // rest, although no new byte arrives.
    void unreadBytesRaiseDataArrivalAgain()
    {
        LoopbackPeer peer;
        Socket s;
        Spies spies(s);
        QByteArray got;
        connect(&s, &Socket::dataArrived, &s, [&] { got += s.GetData(3); });
        QVERIFY(connectToPeer(s, spies, peer, "127.0.0.28"));
        peer.send(0, "0123456789");
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 10; }, kWaitMs));
        QCOMPARE(got, QByteArray("0123456789"));
        QVERIFY(spies.data.size() >= 4);
        // Closing from the handler ends the events.
        const qsizetype eventsBefore = spies.data.size();
        disconnect(&s, &Socket::dataArrived, &s, nullptr);
        connect(&s, &Socket::dataArrived, &s, [&] { got += s.GetData(3); s.Close(); });
        peer.send(0, "abcdefghij");
        QVERIFY(QTest::qWaitFor([&] { return spies.data.size() > eventsBefore; }, kWaitMs));
        QTest::qWait(100);
        QCOMPARE(spies.data.size(), eventsBefore + 1);
        QCOMPARE(got, QByteArray("0123456789abc"));
    }

    void hungAttemptTimesOut()
    {
        // A listener whose accept queue is full drops further SYNs, so a connect to
        // it hangs in the connecting state.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kPort);
        addr.sin_addr.s_addr = htonl(0x7F00001B);  // 127.0.0.27
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        std::vector<int> fillers;
        for (int i = 0; i < 2; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
            fillers.push_back(c);
        }
        QTest::qWait(100);

        Socket s;
        Spies spies(s);
        s.setConnectTimeoutMs(500);
        aim(s, "127.0.0.27");
        s.Connect();
        QVERIFY(spies.failed.wait(kWaitMs));
        QCOMPARE(spies.failed[0].at(0).toString(), QStringLiteral("Connection timed out"));
        QCOMPARE(spies.connected.size(), 0);
        s.Close();
        for (int c : fillers)
            ::close(c);
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
