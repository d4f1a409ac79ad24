// The socket layer's promises: every outcome of Connect() arrives as a later
// event, Close() and destruction raise nothing, a server's close is one Close
// event, State() follows the connection, bytes pass unchanged, an attempt that
// hangs ends with a timeout error, a numeric address is not looked up, every
// address of a host name is tried, and a
// pending close or error can be raised at once instead of being lost.
#include "HungListener.h"
#include "LoopbackPeer.h"
#include "PrivateLoopback.h"
#include "SkippedCases.h"
#include "platform/Socket.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr quint16 kPort = 6112;
constexpr int kWaitMs = 5000;
constexpr int kTestProgramOctet = 21;

// A fresh loopback address of this process's own, where nothing listens yet.
QByteArray ownAddress()
{
    return privateLoopbackAddress(kTestProgramOctet).toString().toLatin1();
}

struct Spies {
    explicit Spies(Socket& s)
        : connected(&s, &Socket::connected)
        , data(&s, &Socket::dataArrived)
        , closed(&s, &Socket::closedByPeer)
        , failed(&s, &Socket::errorOccurred)
    {}
    int total() const { return connected.size() + data.size() + closed.size() + failed.size(); }
    QSignalSpy connected, data, closed, failed;
};

void aim(Socket& s, const QByteArray& host)
{
    s.setRemoteHost(host);
    s.setRemotePort(kPort);
}

// A resolver that answers every name with these addresses, from the event loop.
Socket::Resolver resolveTo(const QStringList& addresses)
{
    return [addresses](const QString&, QObject* context, std::function<void(const QHostInfo&)> done) {
        QHostInfo info;
        QList<QHostAddress> list;
        for (const QString& a : addresses)
            list << QHostAddress(a);
        info.setAddresses(list);
        QMetaObject::invokeMethod(
            context, [info, done] { done(info); }, Qt::QueuedConnection);
    };
}

// A resolver that finds no address for any name, as the system's says for a name
// that does not exist, from the event loop.
Socket::Resolver findNothing()
{
    return [](const QString&, QObject* context, std::function<void(const QHostInfo&)> done) {
        QHostInfo info;
        info.setError(QHostInfo::HostNotFound);
        info.setErrorString(QStringLiteral("Host not found"));
        QMetaObject::invokeMethod(
            context, [info, done] { done(info); }, Qt::QueuedConnection);
    };
}

// A fresh peer on an address of its own, and s connected to it as both ends see
// it. Empty, or what went wrong.
QString connectToPeer(Socket& s, Spies& spies, LoopbackPeer& peer)
{
    const QByteArray address = ownAddress();
    if (!peer.listen(QString::fromLatin1(address), kPort))
        return QStringLiteral("cannot listen on %1: %2").arg(QString::fromLatin1(address), peer.errorString());
    aim(s, address);
    s.Connect();
    if (!spies.connected.wait(kWaitMs) || !peer.waitForConnections(1))
        return QStringLiteral("not connected to %1").arg(QString::fromLatin1(address));
    return QString();
}
} // namespace

class TestSocket : public QObject {
    Q_OBJECT
private slots:
    void connectArrivesAsALaterEvent()
    {
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), kPort), qPrintable(peer.errorString()));
        Socket s;
        Spies spies(s);
        aim(s, address);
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
        QTest::newRow("refused") << ownAddress();
        QTest::newRow("name does not resolve") << QByteArray("no-such-host.test");
        QTest::newRow("empty name") << QByteArray();
    }
    void failuresArriveAsLaterErrorEvents()
    {
        QFETCH(QByteArray, host);
        Socket s;
        Spies spies(s);
        s.setResolver(findNothing());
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
        const QString connectError = connectToPeer(s, spies, peer);
        QVERIFY2(connectError.isEmpty(), qPrintable(connectError));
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
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), kPort), qPrintable(peer.errorString()));
        auto* s = new Socket;
        Spies spies(*s);
        aim(*s, address);
        s->Connect();
        QVERIFY(spies.connected.wait(kWaitMs));
        s->Close();
        QCOMPARE(s->State(), Socket::kClosed);
        s->Close(); // on a closed socket: nothing
        s->Connect();
        s->Close(); // an attempt abandoned before its outcome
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
        const QString connectError = connectToPeer(s, spies, peer);
        QVERIFY2(connectError.isEmpty(), qPrintable(connectError));
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        s.SendData(all);
        QVERIFY(peer.waitForBytes(0, all.size()));
        QCOMPARE(peer.received(0), all);
        peer.send(0, all);
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += s.GetData();
                return got.size() >= all.size();
            },
            kWaitMs));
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
        const QString connectError = connectToPeer(s, spies, peer);
        QVERIFY2(connectError.isEmpty(), qPrintable(connectError));
        peer.send(0, "0123456789");
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 10; }, kWaitMs));
        QCOMPARE(got, QByteArray("0123456789"));
        QVERIFY(spies.data.size() >= 4);
        // Closing from the handler ends the events.
        const qsizetype eventsBefore = spies.data.size();
        disconnect(&s, &Socket::dataArrived, &s, nullptr);
        connect(&s, &Socket::dataArrived, &s, [&] {
            got += s.GetData(3);
            s.Close();
        });
        peer.send(0, "abcdefghij");
        QVERIFY(QTest::qWaitFor([&] { return spies.data.size() > eventsBefore; }, kWaitMs));
        QTest::qWait(100);
        QCOMPARE(spies.data.size(), eventsBefore + 1);
        QCOMPARE(got, QByteArray("0123456789abc"));
    }

    // A numeric address is connected to as it is: the resolver, here one that would
    // send the attempt elsewhere, is never asked.
    void numericAddressIsNotLookedUp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << QString::fromLatin1(ownAddress());
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }
    void numericAddressIsNotLookedUp()
    {
        QFETCH(QString, address);
        LoopbackPeer peer;
        if (!peer.listen(address, 0)) {
            if (address == QStringLiteral("::1"))
                VEX_SKIP(qPrintable("no IPv6 loopback here: " + peer.errorString()));
            QFAIL(qPrintable("cannot listen on " + address + ": " + peer.errorString()));
        }
        Socket s;
        Spies spies(s);
        int lookUps = 0;
        const Socket::Resolver elsewhere = resolveTo({QString::fromLatin1(ownAddress())});
        s.setResolver([&](const QString& host, QObject* context, std::function<void(const QHostInfo&)> done) {
            ++lookUps;
            elsewhere(host, context, std::move(done));
        });
        s.setRemoteHost(address.toLatin1());
        s.setRemotePort(peer.port());
        s.Connect();
        QCOMPARE(spies.total(), 0);
        QVERIFY(spies.connected.wait(kWaitMs));
        QVERIFY(peer.waitForConnections(1));
        QCOMPARE(lookUps, 0);
    }

    // A host name's addresses are tried in the resolver's order, each with a
    // timeout of its own: a first address that drops connection attempts does not
    // keep the second from being reached.
    void everyAddressIsTried()
    {
        HungListener hung;
        const QString hungAddress = QString::fromLatin1(ownAddress());
        const QString listenError = hung.listen(hungAddress, kPort);
        QVERIFY2(listenError.isEmpty(), qPrintable(listenError));
        LoopbackPeer peer;
        const QString peerAddress = QString::fromLatin1(ownAddress());
        QVERIFY2(peer.listen(peerAddress, kPort), qPrintable(peer.errorString()));
        Socket s;
        Spies spies(s);
        s.setResolver(resolveTo({hungAddress, peerAddress}));
        aim(s, "two-addresses.test");
        QElapsedTimer clock;
        clock.start();
        s.Connect();
        QVERIFY(spies.connected.wait(15000));
        qInfo("reached the second address after %lld ms", clock.elapsed());
        QVERIFY(clock.elapsed() >= Socket::kConnectTimeoutMs * 9 / 10); // the first had its time (a coarse timer)
        QCOMPARE(spies.failed.size(), 0);
        QCOMPARE(s.State(), Socket::kConnected);
        QVERIFY(peer.waitForConnections(1));
    }

    // An attempt that hangs ends with a timeout error; when no address answers, the
    // attempt fails with the last address's reason.
    void failureGivesTheLastAddresssReason_data()
    {
        // One address: connected to as it is. "hung" and "refused" stand for addresses
        // of this process's own.
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("error");
        // A listener whose accept queue is full drops further SYNs, so a connect to
        // it hangs in the connecting state.
        QTest::newRow("hung") << QStringList{"hung"} << "Connection timed out";
        QTest::newRow("hung, then refused") << QStringList{"hung", "refused"} << "Connection refused";
        QTest::newRow("refused, then hung") << QStringList{"refused", "hung"} << "Connection timed out";
        QTest::newRow("unreachable, then refused") << QStringList{"255.255.255.255", "refused"} << "Connection refused";
    }
    void failureGivesTheLastAddresssReason()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, error);
        HungListener hung;
        const QString hungAddress = QString::fromLatin1(ownAddress());
        const QString listenError = hung.listen(hungAddress, kPort);
        QVERIFY2(listenError.isEmpty(), qPrintable(listenError));
        addresses.replaceInStrings(QStringLiteral("hung"), hungAddress);
        addresses.replaceInStrings(QStringLiteral("refused"), QString::fromLatin1(ownAddress()));
        Socket s;
        Spies spies(s);
        s.setConnectTimeoutMs(300);
        if (addresses.size() == 1) {
            aim(s, addresses[0].toLatin1());
        } else {
            s.setResolver(resolveTo(addresses));
            aim(s, "two-addresses.test");
        }
        s.Connect();
        QVERIFY(spies.failed.wait(kWaitMs));
        QCOMPARE(spies.failed.size(), 1);
        QCOMPARE(spies.failed[0].at(0).toString(), error);
        QCOMPARE(spies.connected.size(), 0);
        QCOMPARE(s.State(), Socket::kError);
        s.Close();
        QCOMPARE(s.State(), Socket::kClosed);
    }

    // A close or error noticed but not yet raised can be raised at once, and is then
    // not raised again from the event loop; Close() drops it unraised.
    void pendingEndCanBeRaisedAtOnce_data()
    {
        QTest::addColumn<bool>("deliver");
        QTest::newRow("raised at once") << true;
        QTest::newRow("dropped by Close()") << false;
    }
    void pendingEndCanBeRaisedAtOnce()
    {
        QFETCH(bool, deliver);
        Socket s;
        Spies spies(s);
        s.setResolver([](const QString&, QObject*, std::function<void(const QHostInfo&)> done) {
            QHostInfo info;
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
            done(info); // at once, inside Connect()
        });
        aim(s, "nowhere.test");
        s.Connect();
        QCOMPARE(s.State(), Socket::kError);
        QCOMPARE(spies.total(), 0);
        if (deliver) {
            s.deliverPendingEvent();
            QCOMPARE(spies.failed.size(), 1);
            QCOMPARE(spies.failed[0].at(0).toString(), QStringLiteral("Host not found"));
        } else {
            s.Close();
        }
        s.deliverPendingEvent(); // nothing is pending any more
        QTest::qWait(100);
        QCOMPARE(spies.total(), deliver ? 1 : 0);
    }
};

VEX_TEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
