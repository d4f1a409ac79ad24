// One account's session over a real loopback socket: the login bytes and the join
// that waits for the server's confirmation, the status entries, the Close and
// Error handlers, SendToBot and its pacing, the watchdog and its back-off, the
// login confirmation and the anti-idle emote.
#include "BotSessionFixture.h"
#include "LoopbackPeer.h"
#include "PrivateLoopback.h"
#include "SkippedCases.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "bots/ChatColour.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "ui/ChatPanes.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace ChatColour;

namespace {
constexpr int kWaitMs = 5000;
// The login-confirmation bound where a test needs it to run out: far longer than a
// scripted server on loopback takes to answer.
constexpr int kLoginConfirmTestMs = 2000;
constexpr int kTestProgramOctet = 33;
const QString kStamp = QStringLiteral("[12:34:56] ");

// A fresh loopback address of this process's own, where nothing listens yet: the
// sessions connect to port 6112 there, as they do to a Server given without a port.
QByteArray ownAddress()
{
    return privateLoopbackAddress(kTestProgramOctet).toString().toLatin1();
}

BotConfig bot1At(const QByteArray& address)
{
    BotConfig c;
    c.server = address;
    return c;
}

// The server's side of a login it accepts: the confirmation, and the join that
// the session sends on it.
bool confirmLogin(BotSessionFixture& f, BotSlot slot, LoopbackPeer& peer, int connection = 0)
{
    const BotSettings& bot = f.settings.bots[slot];
    peer.send(connection, "Password: \r\n2010 NAME " + bot.Username + "\r\n");
    const QByteArray join = "/join " + bot.Home + "\r\n";
    return QTest::qWaitFor([&] { return peer.received(connection).endsWith(join) && f.s(slot).isLoggedIn(); }, kWaitMs);
}

// Bot 1's session connected to a scripted peer of its own, its login not yet
// confirmed. error says what went wrong, if anything.
struct ConnectedSession {
    explicit ConnectedSession(const QByteArray& address = ownAddress()) : f(bot1At(address))
    {
        if (!peer.listen(QString::fromLatin1(address), BotSession::kServerPort))
            error = "cannot listen on " + address + ": " + peer.errorString();
        else if (!f.connectAndWait(kBot1) || !peer.waitForConnections(1))
            error = "bot 1 did not connect to " + address;
    }
    LoopbackPeer peer;
    BotSessionFixture f;
    QString error;
};

// Both sessions connected, each to its own scripted peer, and logged in.
struct TwoConnectedSessions {
    TwoConnectedSessions(const QByteArray& address1 = ownAddress(), const QByteArray& address2 = ownAddress())
        : f(bot1At(address1), BotConfig{"IdlerTwo", "pw2", address2, "Lounge", "10000"})
    {
        if (!peer1.listen(QString::fromLatin1(address1), BotSession::kServerPort))
            error = "cannot listen on " + address1 + ": " + peer1.errorString();
        else if (!peer2.listen(QString::fromLatin1(address2), BotSession::kServerPort))
            error = "cannot listen on " + address2 + ": " + peer2.errorString();
        else if (!f.connectAndWait(kBot1) || !f.connectAndWait(kBot2) || !peer1.waitForConnections(1) ||
                 !peer2.waitForConnections(1))
            error = QStringLiteral("the sessions did not connect");
        else if (!confirmLogin(f, kBot1, peer1) || !confirmLogin(f, kBot2, peer2))
            error = QStringLiteral("the logins were not confirmed");
    }
    LoopbackPeer peer1, peer2;
    BotSessionFixture f;
    QString error;
};

// Runs the event loop one turn at a time until done() holds, so that a test can act
// between a socket noticing an event and the report that it posts for a later turn.
template <typename Predicate>
bool turnUntil(Predicate done, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    return done();
}

// A resolver seam that counts its calls and answers every name with one address, from
// the event loop as the system's resolver does.
class LookUpCounter {
public:
    explicit LookUpCounter(QString address) : m_address(std::move(address)) {}
    Socket::Resolver resolver()
    {
        return [this](const QString& host, QObject* context, std::function<void(const QHostInfo&)> done) {
            m_hosts << host;
            QHostInfo info;
            info.setAddresses({QHostAddress(m_address)});
            QMetaObject::invokeMethod(
                context, [info, done] { done(info); }, Qt::QueuedConnection);
        };
    }
    int calls() const { return int(m_hosts.size()); }
    QStringList hosts() const { return m_hosts; }

private:
    QString m_address;
    QStringList m_hosts;
};

const QString kConnectedEntry = kStamp + "INFO: Connected!\r\n";

QString connectedEntries()
{
    return kConnectedEntry + kStamp + "INFO: In Home\r\n";
}

// A server that accepts every connection and closes it at once.
struct AcceptAndClose {
    explicit AcceptAndClose(const QByteArray& address)
    {
        ok = server.listen(QHostAddress(QString::fromLatin1(address)), BotSession::kServerPort);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                s->disconnectFromHost();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QTcpServer server;
    int connections = 0;
    bool ok = false;
};
} // namespace

class TestBotSession : public QObject {
    Q_OBJECT
private slots:
    void loginBytesOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("IdlerOne in Idle Lounge")
            << QByteArray("IdlerOne") << QByteArray("s3cr=t, \\pw") << QByteArray("Idle Lounge")
            << QByteArray("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n");
        QTest::newRow("empty name, password and home")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("\x03\x04\r\n\r\n/join \r\n");
        QTest::newRow("non-ASCII bytes sent as the file holds them")
            << QByteArray("Idl\xE9r") << QByteArray("p\xC3\xA4ss") << QByteArray("Sal\xF3n")
            << QByteArray("\x03\x04Idl\xE9r\r\np\xC3\xA4ss\r\n/join Sal\xF3n\r\n");
    }
    void loginBytesOnTheWire()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, expected);
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotConfig c = bot1At(address);
        c.username = name;
        c.password = password;
        c.home = home;
        BotSessionFixture f(c);
        f.s(kBot1).ConnectBot();
        // Nothing but the login goes out until the server confirms it.
        const QByteArray login = expected.left(expected.indexOf("/join "));
        QVERIFY(peer.waitForBytes(0, login.size()));
        // What must not go out (the join, before the confirmation) has no state of its
        // own to wait for: the peer is given a while to receive it.
        QTest::qWait(200);
        QCOMPARE(peer.received(0), login);
        QCOMPARE(f.pane(kBot1), kStamp + "INFO: Connected!\r\n");
        peer.send(0, "Password: \r\n2010 NAME " + name + "\r\n");
        QVERIFY(peer.waitForBytes(0, expected.size()));
        QTRY_COMPARE_WITH_TIMEOUT(f.pane(kBot1), connectedEntries(), kWaitMs);
        QCOMPARE(peer.received(0), expected);
    }

    void eachSocketGoesToItsOwnServer()
    {
        LoopbackPeer peer1, peer2;
        const QByteArray address1 = ownAddress();
        QVERIFY2(peer1.listen(QString::fromLatin1(address1), BotSession::kServerPort), qPrintable(peer1.errorString()));
        const QByteArray address2 = ownAddress();
        QVERIFY2(peer2.listen(QString::fromLatin1(address2), BotSession::kServerPort), qPrintable(peer2.errorString()));
        BotSessionFixture f(bot1At(address1), BotConfig{"IdlerTwo", "pw2", address2, "Lounge", "10000"});
        f.s(kBot1).ConnectBot();
        f.s(kBot2).ConnectBot();
        QVERIFY(peer1.waitForBytes(0, 10));
        QVERIFY(peer2.waitForBytes(0, 10));
        QVERIFY(peer1.received(0).startsWith("\x03\x04IdlerOne\r\n"));
        QVERIFY(peer2.received(0).startsWith("\x03\x04IdlerTwo\r\n"));
        QCOMPARE(peer1.connectionCount(), 1);
        QCOMPARE(peer2.connectionCount(), 1);
    }

    // "host:port" reaches that port; the IPv6 loopback is written in brackets.
    void serverWithAPort_data()
    {
        QTest::addColumn<QString>("listenAddress");
        QTest::addColumn<QByteArray>("serverPrefix");
        const QByteArray address = ownAddress();
        QTest::newRow("IPv4 address and port") << QString::fromLatin1(address) << address;
        QTest::newRow("IPv6 address in brackets and port") << QStringLiteral("::1") << QByteArray("[::1]");
    }
    void serverWithAPort()
    {
        QFETCH(QString, listenAddress);
        QFETCH(QByteArray, serverPrefix);
        LoopbackPeer peer;
        if (!peer.listen(listenAddress, 0)) { // a free port, not 6112
            if (listenAddress == QStringLiteral("::1"))
                VEX_SKIP(qPrintable("no IPv6 loopback here: " + peer.errorString()));
            QFAIL(qPrintable("cannot listen on " + listenAddress + ": " + peer.errorString()));
        }
        const quint16 port = peer.port();
        BotSessionFixture f(bot1At(serverPrefix + ':' + QByteArray::number(port)));
        f.s(kBot1).ConnectBot();
        QVERIFY(peer.waitForBytes(0, 10));
        QVERIFY(peer.received(0).startsWith("\x03\x04IdlerOne\r\n"));
    }

    // A numeric address, bare or in brackets, with a port or without, is connected to
    // as it is: the resolver is not asked, so no DNS query is made for it. A name is
    // looked up, once for the attempt.
    void onlyNamesAreLookedUp_data()
    {
        QTest::addColumn<QString>("listenAddress");
        QTest::addColumn<quint16>("listenPort"); // 0: a free one, which "PORT" in server stands for
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<int>("lookUps");
        const QByteArray address = ownAddress();
        const QString listenAddress = QString::fromLatin1(address);
        QTest::newRow("IPv4 address and port") << listenAddress << quint16(0) << QByteArray(address + ":PORT") << 0;
        QTest::newRow("IPv4 address, port 6112") << listenAddress << quint16(6112) << address << 0;
        QTest::newRow("IPv4 address in brackets and port")
            << listenAddress << quint16(0) << QByteArray('[' + address + "]:PORT") << 0;
        QTest::newRow("IPv6 address in brackets and port") << "::1" << quint16(0) << QByteArray("[::1]:PORT") << 0;
        QTest::newRow("host name and port") << listenAddress << quint16(0) << QByteArray("chat.test:PORT") << 1;
    }
    void onlyNamesAreLookedUp()
    {
        QFETCH(QString, listenAddress);
        QFETCH(quint16, listenPort);
        QFETCH(QByteArray, server);
        QFETCH(int, lookUps);
        LoopbackPeer peer;
        if (!peer.listen(listenAddress, listenPort)) {
            if (listenAddress == QStringLiteral("::1"))
                VEX_SKIP(qPrintable("no IPv6 loopback here: " + peer.errorString()));
            QFAIL(qPrintable("cannot listen on " + listenAddress + ": " + peer.errorString()));
        }
        server.replace("PORT", QByteArray::number(peer.port()));
        BotSessionFixture f(bot1At(server));
        LookUpCounter resolver(listenAddress);
        f.s(kBot1).socket().setResolver(resolver.resolver());
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(peer.waitForConnections(1));
        QCOMPARE(resolver.calls(), lookUps);
        if (lookUps > 0)
            QCOMPARE(resolver.hosts(), QStringList{"chat.test"});
    }

    // A Server value that names no valid port is one red line, and nothing is looked
    // up or tried with it: not by the watchdog, which stays silent, nor by the user's
    // Connect, which shows the line again.
    void serverWithoutAValidPortIsNotTried_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::newRow("IPv4 address and port 0") << QByteArray("127.0.0.1:0");
        QTest::newRow("port too high") << QByteArray("h:65536");
        QTest::newRow("empty port") << QByteArray("host:");
        QTest::newRow("letters after an IPv6 address") << QByteArray("[::1]:x");
    }
    void serverWithoutAValidPortIsNotTried()
    {
        QFETCH(QByteArray, server);
        BotConfig c = bot1At(server);
        c.interval = "200";
        BotSessionFixture f(c);
        BotSession& s = f.s(kBot1);
        const QByteArray address = ownAddress();
        LookUpCounter resolver(QString::fromLatin1(address));
        s.socket().setResolver(resolver.resolver());
        qint64 nowMs = 0;
        s.setClock([&] { return nowMs; });
        s.ConnectBot();
        const QString line = kStamp + "Server \"" + QString::fromLatin1(server) +
                             QString::fromUtf8("\" names no valid port: the port must be 1–65535.\r\n");
        QCOMPARE(f.pane(kBot1), line);
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        QCOMPARE(s.socket().State(), Socket::kClosed);

        for (int tick = 0; tick < 5; ++tick) {
            nowMs += 60000;
            s.tmrRecon_Timer();
            QCOMPARE(s.socket().State(), Socket::kClosed);
        }
        s.connectByUser();
        QCOMPARE(s.socket().State(), Socket::kClosed);
        QVERIFY(s.watchdog().isTicking());
        QTRY_COMPARE_WITH_TIMEOUT(f.pane(kBot1), line + line, kWaitMs);
        QCOMPARE(resolver.calls(), 0);
        QCOMPARE(f.pane(kBot2), QString());
    }

    void connectWritesTwoEntriesIntoItsOwnPane()
    {
        ConnectedSession one;
        QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
        LoopbackPeer& peer = one.peer;
        BotSessionFixture& f = one.f;
        QCOMPARE(f.pane(kBot1), kConnectedEntry);
        QVERIFY(!f.s(kBot1).isLoggedIn());
        QVERIFY(confirmLogin(f, kBot1, peer));
        QCOMPARE(f.pane(kBot1), connectedEntries());
        QCOMPARE(f.pane(kBot2), QString());
        const auto& runs = f.panes.pane(kBot1).runs();
        QCOMPARE(runs.size(), std::size_t(6));
        QCOMPARE(runs[1].colour, kTeal);
        QCOMPARE(runs[2].colour, kGreen);
        QVERIFY(!f.pane(kBot1).contains("s3cr"));
    }

    void errorShowsTheDescriptionInRedAndCloses()
    {
        const QByteArray address = ownAddress();
        BotSessionFixture f(bot1At(address)); // nothing listens there
        f.s(kBot1).ConnectBot();
        QVERIFY(QTest::qWaitFor([&] { return !f.pane(kBot1).isEmpty(); }, kWaitMs));
        QCOMPARE(f.pane(kBot1), kStamp + "Connection refused\r\n");
        QCOMPARE(f.panes.pane(kBot1).runs()[1].colour, kRed);
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
    }

    void serverCloseThenWatchdogReconnects()
    {
        ConnectedSession one;
        QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
        LoopbackPeer& peer = one.peer;
        BotSessionFixture& f = one.f;
        peer.closeConnection(0);
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith("Server Closed!\r\n"); }, kWaitMs));
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
        // A reconnect that must not come has no state to wait for.
        QTest::qWait(100);
        QCOMPARE(peer.connectionCount(), 1); // nothing until the watchdog ticks

        f.nextTick(kBot1);
        QVERIFY(f.pane(kBot1).endsWith(kStamp + "INFO: Reconnecting...\r\n"));
        QVERIFY(peer.waitForBytes(1, 24));
        QVERIFY(confirmLogin(f, kBot1, peer, 1));
        QCOMPARE(peer.received(1), QByteArray("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n"));
        QVERIFY(f.pane(kBot1).endsWith("INFO: In Home\r\n"));
        QCOMPARE(f.pane(kBot1).count("Reconnecting"), 1);
    }

    void closeByTheProgramWritesNothing()
    {
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(address));
        QVERIFY(f.connectAndWait(kBot1));
        f.s(kBot1).Close();
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
        QVERIFY(QTest::qWaitFor([&] { return !peer.isOpen(0); }, kWaitMs));
        // An entry that must not come has no state to wait for.
        QTest::qWait(100);
        QCOMPARE(f.pane(kBot1), kConnectedEntry);
    }

    // The login-confirmation bound belongs to the connection: a Close() ends it.
    void closeStopsTheLoginConfirmationTimer()
    {
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(address));
        f.s(kBot1).setLoginConfirmTimeoutMs(kLoginConfirmTestMs);
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        QVERIFY(f.connectAndWait(kBot1));
        f.s(kBot1).Close();
        // Nothing shows a stopped timer: the bound is let run out, and the pane read again.
        QTest::qWait(int(qMax<qint64>(0, kLoginConfirmTestMs - sinceConnect.elapsed())) + 200);
        QCOMPARE(f.pane(kBot1), kConnectedEntry);
    }

    void sendToBot_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("echo"); // empty: no echo expected
        QTest::newRow("plain line echoed") << QByteArray("hello") << kStamp + "IdlerOne: hello\r\n";
        QTest::newRow("server command not echoed") << QByteArray("/join x") << QString();
        QTest::newRow("only the first character counts") << QByteArray(" /x") << kStamp + "IdlerOne:  /x\r\n";
        QTest::newRow("empty line") << QByteArray() << kStamp + "IdlerOne: \r\n";
        QTest::newRow("markup is just text") << QByteArray("<b>hi</b>") << kStamp + "IdlerOne: <b>hi</b>\r\n";
    }
    void sendToBot()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, echo);
        ConnectedSession one;
        QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
        LoopbackPeer& peer = one.peer;
        BotSessionFixture& f = one.f;
        QVERIFY(confirmLogin(f, kBot1, peer));
        const QByteArray login = "\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n";
        QCOMPARE(peer.received(0), login);
        QCOMPARE(f.s(kBot1).SendToBot(line), SendResult::kAccepted);
        QVERIFY(peer.waitForBytes(0, login.size() + line.size() + 2));
        QCOMPARE(peer.received(0).mid(login.size()), line + "\r\n");
        QCOMPARE(f.pane(kBot1), connectedEntries() + echo);
        if (!echo.isEmpty()) {
            const auto& runs = f.panes.pane(kBot1).runs();
            QCOMPARE(runs[runs.size() - 2].colour, kCyan);
            QCOMPARE(runs.back().colour, kWhite);
        }
    }

    // Nothing goes out before the server has confirmed the login: it would take the
    // line for an account name.
    void sendToBotWithoutALoginSendsNothing_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<SendResult>("result");
        QTest::newRow("not connected") << false << SendResult::kNotConnected;
        QTest::newRow("login not confirmed") << true << SendResult::kLoginUnconfirmed;
    }
    void sendToBotWithoutALoginSendsNothing()
    {
        QFETCH(bool, connect);
        QFETCH(SendResult, result);
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(address));
        if (connect) {
            QVERIFY(f.connectAndWait(kBot1));
            QVERIFY(peer.waitForBytes(0, 24));
        }
        const QString pane = f.pane(kBot1);
        QCOMPARE(f.s(kBot1).SendToBot("hello"), result);
        QCOMPARE(f.s(kBot1).SendToBot("/me waves"), result);
        // Bytes and entries that must not come have no state to wait for.
        QTest::qWait(100);
        QCOMPARE(f.pane(kBot1), pane);
        if (connect)
            QCOMPARE(peer.received(0), QByteArray("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n"));
        QVERIFY(!notSentReason(result).isEmpty());
    }

    // Lines beyond the flood allowance wait and go out in order, each echoed when it
    // goes; the queue is bounded, and what waits when the connection ends is counted
    // in one red entry, not carried over.
    void linesBeyondTheAllowanceWait()
    {
        ConnectedSession one;
        QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
        LoopbackPeer& peer = one.peer;
        BotSessionFixture& f = one.f;
        QVERIFY(confirmLogin(f, kBot1, peer));
        const qsizetype sentBefore = peer.received(0).size();
        const QString paneBefore = f.pane(kBot1);
        // The join took one of the four lines the server allows in five seconds; 32 more wait.
        for (int i = 1; i <= 3 + 32; ++i)
            QCOMPARE(f.s(kBot1).SendToBot("l" + QByteArray::number(i)), SendResult::kAccepted);
        QCOMPARE(f.s(kBot1).SendToBot("one too many"), SendResult::kQueueFull);
        QVERIFY(peer.waitForBytes(0, sentBefore + 12));
        // The fourth line must wait out the pacing window: nothing shows it still waiting
        // but its absence on the wire.
        QTest::qWait(200);
        QCOMPARE(peer.received(0).mid(sentBefore), QByteArray("l1\r\nl2\r\nl3\r\n"));
        QCOMPARE(f.pane(kBot1).mid(paneBefore.size()),
                 kStamp + "IdlerOne: l1\r\n" + kStamp + "IdlerOne: l2\r\n" + kStamp + "IdlerOne: l3\r\n");

        peer.closeConnection(0);
        QVERIFY(QTest::qWaitFor([&] { return f.s(kBot1).socket().State() == Socket::kClosed; }, kWaitMs));
        QVERIFY2(f.pane(kBot1).endsWith(kStamp + "Server Closed!\r\n" + kStamp +
                                        "32 waiting lines were not sent: the connection ended.\r\n"),
                 qPrintable(f.pane(kBot1)));
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        // Nothing is left to go out on the next connection.
        f.nextTick(kBot1);
        QVERIFY(peer.waitForConnections(2));
        QVERIFY(confirmLogin(f, kBot1, peer, 1));
        // Lines that must not come have no state to wait for.
        QTest::qWait(200);
        QCOMPARE(peer.received(1), QByteArray("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n"));
    }

    void watchdogPeriodFromInterval_data()
    {
        QTest::addColumn<QByteArray>("interval");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<bool>("reported");
        QTest::newRow("plain") << QByteArray("10000") << 10000 << false;
        QTest::newRow("blanks and a half to even") << QByteArray(" 2500.5 ") << 2500 << false;
        QTest::newRow("largest") << QByteArray("65535") << 65535 << false;
        QTest::newRow("empty") << QByteArray() << 10000 << true;
        QTest::newRow("letters") << QByteArray("ten") << 10000 << true;
        QTest::newRow("negative") << QByteArray("-1") << 10000 << true;
        QTest::newRow("too large") << QByteArray("65536") << 10000 << true;
    }
    void watchdogPeriodFromInterval()
    {
        QFETCH(QByteArray, interval);
        QFETCH(int, periodMs);
        QFETCH(bool, reported);
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotConfig c = bot1At(address);
        c.interval = interval;
        BotSessionFixture f(c);
        QVERIFY(f.connectAndWait(kBot1));
        f.s(kBot1).watchdog().setEnabled(true);
        f.nextTick(kBot1);
        f.nextTick(kBot1);
        QCOMPARE(f.s(kBot1).watchdog().Interval(), periodMs);
        const QString report = kStamp + "Interval \"" + QString::fromLatin1(interval) +
                               "\" is not a number of milliseconds from 0 to 65535; using 10000.\r\n";
        // A connected slot's watchdog writes nothing else, however often it ticks.
        QCOMPARE(f.pane(kBot1), kConnectedEntry + (reported ? report : QString()));
    }

    void intervalZeroStopsTheWatchdogAfterItsTick()
    {
        BotSessionFixture f([] {
            const QByteArray address = ownAddress();
            BotConfig c = bot1At(address);
            c.interval = "0";
            return c;
        }());
        f.s(kBot1).ConnectBot(); // loads the settings; nothing listens there
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).contains("refused"); }, kWaitMs));
        f.s(kBot1).watchdog().setEnabled(true);
        f.nextTick(kBot1);
        QVERIFY(!f.s(kBot1).watchdog().isTicking());
        QVERIFY(f.pane(kBot1).endsWith("INFO: Reconnecting...\r\n")); // the one tick still reconnects
    }

    // The watchdog's first check comes one period after the start-up's attempt, however
    // long the start took, so that an attempt that failed at once is tried again at that
    // check rather than refused for coming within 200 ms of it. Real timers, counted ticks.
    void firstCheckAfterTheStartRetries()
    {
        LoopbackPeer probe; // a port that refuses connections
        QVERIFY2(probe.listen("127.0.0.1", 0), qPrintable(probe.errorString()));
        const quint16 port = probe.port();
        probe.stopListening();
        BotConfig c = bot1At("127.0.0.1");
        c.server += ':' + QByteArray::number(port);
        c.interval = "1000";
        BotSessionFixture f(c);
        BotSession& s = f.s(kBot1);
        int ticks = 0;
        connect(&s.watchdog(), &Timer::tick, this, [&] { ++ticks; });
        s.watchdog().setEnabled(true); // as when the sessions are made
        QTest::qWait(100);             // the rest of the start-up
        s.ConnectBot();
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).contains("INFO: Reconnecting..."); }, kWaitMs));
        QCOMPARE(ticks, 1);
        QVERIFY(f.pane(kBot1).startsWith(kStamp + "Connection refused\r\n"));
        s.watchdog().setEnabled(false);
    }

    void attemptInProgressIsNotAbandoned()
    {
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(address));
        f.s(kBot1).ConnectBot();
        const int state = f.s(kBot1).socket().State();
        QVERIFY(state == Socket::kResolvingHost || state == Socket::kConnecting);
        f.nextTick(kBot1);
        QVERIFY(!f.pane(kBot1).contains("Reconnecting"));
        QVERIFY(QTest::qWaitFor([&] { return f.s(kBot1).socket().State() == Socket::kConnected; }, kWaitMs));
        // A second connection that must not come has no state to wait for.
        QTest::qWait(50);
        QCOMPARE(peer.connectionCount(), 1);
    }

    // A server that refuses a login answers with text and keeps the connection
    // open; only "2010 NAME" confirms. Without it the login is reported, with the
    // last line the server sent (its reason) unless that could show the password,
    // and the socket closed, so that the watchdog tries again.
    void loginConfirmation_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("thenClose"); // the server closes right after its reply
        QTest::addColumn<QString>("report"); // empty: confirmed
        QTest::newRow("refused") << QByteArray("\r\nLogin failed.\r\n\r\nUsername: ") << false
                                 << "The server did not confirm the login: \"Login failed.\"";
        QTest::newRow("silent") << QByteArray() << false << "The server did not confirm the login.";
        QTest::newRow("control bytes and markup quoted as text")
            << QByteArray("\x1b[31m<b>No\x07</b>\r\n") << false
            << "The server did not confirm the login: \"?[31m<b>No?</b>\"";
        QTest::newRow("a line that holds the password is quoted with it masked")
            << QByteArray("Password: s3cr=t, \\pw\r\n") << false
            << "The server did not confirm the login: \"Password: ****\"";
        QTest::newRow("a line cut where the password begins is not quoted")
            << QByteArray(97, 'a') + "s3cr=t, \\pw\r\n"
            << false << "The server did not confirm the login.";
        QTest::newRow("refused, then closed: the reason before the close")
            << QByteArray("\r\nLogin failed.\r\n") << true
            << "The server did not confirm the login: \"Login failed.\"\r\n" + kStamp + "Server Closed!";
        QTest::newRow("silent, then closed") << QByteArray() << true << "Server Closed!";
        QTest::newRow("confirmed") << QByteArray("Username: IdlerOne\r\nPassword: \r\n2010 NAME IdlerOne\r\n") << false
                                   << QString();
    }
    void loginConfirmation()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, thenClose);
        QFETCH(QString, report);
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(address));
        // Long enough that the scripted server's reply always comes first, even on a
        // loaded machine; only the silent row waits for it to run out.
        f.s(kBot1).setLoginConfirmTimeoutMs(kLoginConfirmTestMs);
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(peer.waitForConnections(1));
        const QByteArray login("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n");
        QVERIFY(peer.waitForBytes(0, login.size()));
        peer.send(0, reply);
        if (thenClose)
            peer.closeConnection(0);
        if (report.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(f.pane(kBot1), connectedEntries(), kWaitMs);
            // A confirmation stops the bound; no state shows a timer that stays
            // stopped, so the test lets the bound run out and looks again.
            QTest::qWait(int(qMax<qint64>(0, kLoginConfirmTestMs - sinceConnect.elapsed())) + 200);
            QCOMPARE(f.s(kBot1).socket().State(), Socket::kConnected);
            QCOMPARE(f.pane(kBot1), connectedEntries());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.s(kBot1).socket().State(), Socket::kClosed, kLoginConfirmTestMs + kWaitMs);
        QCOMPARE(f.pane(kBot1), kConnectedEntry + kStamp + report + "\r\n");
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        if (!thenClose)
            QCOMPARE(peer.received(0), login); // nothing after the login bytes
        f.nextTick(kBot1);
        QVERIFY(peer.waitForConnections(2));
    }

    // A server that closes every connection at once (before any login) is tried at the
    // next tick, then after gaps that double; each "Reconnecting..." is an attempt really
    // started. Ticks and time are the test's.
    void reconnectsBackOff()
    {
        const QByteArray address = ownAddress();
        AcceptAndClose server(address);
        QVERIFY2(server.ok, qPrintable(server.server.errorString()));
        BotConfig c = bot1At(address);
        c.interval = "200";
        BotSessionFixture f(c);
        BotSession& s = f.s(kBot1);
        qint64 nowMs = 0;
        s.setClock([&] { return nowMs; });
        const auto closed = [&] { return s.socket().State() == Socket::kClosed; };
        s.ConnectBot();
        QVERIFY(QTest::qWaitFor(closed, kWaitMs));
        QList<qint64> attempts;
        int silentTicksThatWrote = 0;
        int attemptsNeverClosed = 0;
        // One watchdog tick at nowMs. An attempt it starts is waited for until the
        // server has closed it; a tick that starts none must write nothing.
        const auto tick = [&] {
            const QString pane = f.pane(kBot1);
            const quint64 emptied = f.panes.pane(kBot1).emptiedCount();
            s.tmrRecon_Timer();
            if (!closed()) {
                attempts << nowMs;
                if (!QTest::qWaitFor(closed, kWaitMs))
                    ++attemptsNeverClosed;
            } else if (f.pane(kBot1) != pane || f.panes.pane(kBot1).emptiedCount() != emptied) {
                ++silentTicksThatWrote;
            }
        };
        for (nowMs = 200; nowMs <= 30000; nowMs += 200)
            tick();
        QCOMPARE(attemptsNeverClosed, 0);
        QCOMPARE(attempts, (QList<qint64>{200, 400, 800, 1600, 3200, 6400, 12800, 25600}));
        QCOMPARE(server.connections, 1 + int(attempts.size()));
        QCOMPARE(silentTicksThatWrote, 0);
    }

    // The server's name prompt after its password prompt: the login was refused. The red
    // line quotes the server's reason at once, and the connection is closed with nothing
    // sent on it but the login. Each refusal counts as a login not confirmed: refused
    // again and again, the attempts are spaced out.
    void refusedLoginIsSeenAtOnce_data()
    {
        QTest::addColumn<QByteArrayList>("replies");
        QTest::newRow("greeting, password prompt and refusal in writes of their own") << QByteArrayList{
            "Connected.\r\n\r\nUsername: ", "IdlerOne\r\nPassword: ", "\r\nLogin failed.\r\n\r\nUsername: "};
        QTest::newRow("the whole dialogue in one write")
            << QByteArrayList{"Username: IdlerOne\r\nPassword: \r\nLogin failed.\r\n\r\nUsername: "};
    }
    void refusedLoginIsSeenAtOnce()
    {
        QFETCH(QByteArrayList, replies);
        LoopbackPeer peer;
        QVERIFY2(peer.listen("127.0.0.1", 0), qPrintable(peer.errorString()));
        BotConfig c = bot1At("127.0.0.1");
        c.server += ':' + QByteArray::number(peer.port());
        c.interval = "1000";
        BotSessionFixture f(c);
        BotSession& s = f.s(kBot1);
        const QByteArray login("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n");
        const QString refused = kStamp + "The server did not confirm the login: \"Login failed.\"\r\n";
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt == 0)
                s.ConnectBot();
            else
                f.nextTick(kBot1);
            QVERIFY(peer.waitForBytes(attempt, login.size()));
            const QString before = f.pane(kBot1);
            QVERIFY(before.endsWith(kConnectedEntry));
            for (qsizetype i = 0; i + 1 < replies.size(); ++i)
                peer.send(attempt, replies[i]);
            QElapsedTimer latency;
            latency.start();
            peer.send(attempt, replies.back());
            QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith(refused); }, kWaitMs));
            const double latencyMs = double(latency.nsecsElapsed()) / 1e6;
            // The refusal alone, also where the pane has made room for it.
            const QString after = f.pane(kBot1);
            QCOMPARE(after.startsWith(before) ? after.mid(before.size()) : after, refused);
            qInfo("refusal %d shown %.2f ms after the server sent its prompt", attempt + 1, latencyMs);
            QVERIFY2(latencyMs < 1000, qPrintable(QString::number(latencyMs)));
            QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
            QCOMPARE(s.socket().State(), Socket::kClosed);
            QVERIFY(QTest::qWaitFor([&] { return !peer.isOpen(attempt); }, kWaitMs));
            QCOMPARE(peer.received(attempt), login);
        }
        // After the third refusal the wait is two periods: the next tick starts nothing.
        const QString pane = f.pane(kBot1);
        f.nextTick(kBot1);
        QCOMPARE(f.pane(kBot1), pane);
        f.nextTick(kBot1);
        QVERIFY(f.pane(kBot1).endsWith(kStamp + "INFO: Reconnecting...\r\n"));
        QVERIFY(peer.waitForConnections(4));
    }

    // The session reports each step of its life to its state, with the reason the user read.
    void stateFollowsTheSession()
    {
        LoopbackPeer peer;
        QVERIFY2(peer.listen("127.0.0.1", 0), qPrintable(peer.errorString()));
        BotConfig c = bot1At("127.0.0.1");
        c.server += ':' + QByteArray::number(peer.port());
        BotSessionFixture f(c);
        BotSession& s = f.s(kBot1);
        const AccountState& state = s.state();
        QCOMPARE(state.phase(), AccountState::Phase::kStopped);

        s.ConnectBot();
        QCOMPARE(state.phase(), AccountState::Phase::kLoggingIn);
        QVERIFY(peer.waitForConnections(1));
        QVERIFY(confirmLogin(f, kBot1, peer));
        QCOMPARE(state.phase(), AccountState::Phase::kInChannel);

        peer.send(0, "1019 ERROR \"No such user.\"\r\n");
        QVERIFY(QTest::qWaitFor([&] { return state.lastReason() == "No such user."; }, kWaitMs));
        QCOMPARE(state.phase(), AccountState::Phase::kInChannel);

        peer.closeConnection(0);
        QVERIFY(QTest::qWaitFor([&] { return state.phase() == AccountState::Phase::kWaiting; }, kWaitMs));
        QCOMPARE(state.lastReason(), QByteArray("Server Closed!"));
        QCOMPARE(state.drops(), 1);

        f.nextTick(kBot1);
        QCOMPARE(state.phase(), AccountState::Phase::kLoggingIn);
        QVERIFY(peer.waitForBytes(1, 24));
        peer.send(1, "Password: \r\nLogin failed.\r\n\r\nUsername: ");
        QVERIFY(QTest::qWaitFor([&] { return state.phase() == AccountState::Phase::kLoginRefused; }, kWaitMs));
        QCOMPARE(state.lastReason(), QByteArray("The server did not confirm the login: \"Login failed.\""));
        QCOMPARE(state.drops(), 1);

        s.disconnectByUser();
        QCOMPARE(state.phase(), AccountState::Phase::kStopped);
        QCOMPARE(state.lastReason(), QByteArray("The server did not confirm the login: \"Login failed.\""));
    }

    void stateKeepsTheSocketsReason()
    {
        BotSessionFixture f(bot1At(ownAddress())); // nothing listens there
        f.s(kBot1).ConnectBot();
        const AccountState& state = f.s(kBot1).state();
        QVERIFY(QTest::qWaitFor([&] { return state.phase() == AccountState::Phase::kWaiting; }, kWaitMs));
        QCOMPARE(state.lastReason(), QByteArray("Connection refused"));
        QCOMPARE(state.drops(), 0);
    }

    void serverErrorsShowInBothPanesOnceAndWhole()
    {
        TwoConnectedSessions two;
        QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
        LoopbackPeer& peer1 = two.peer1;
        LoopbackPeer& peer2 = two.peer2;
        BotSessionFixture& f = two.f;
        const QString before0 = f.pane(kBot1), before1 = f.pane(kBot2);
        // Split in the middle of the message, across two arrivals.
        peer1.send(0, "1019 ERROR \"No such");
        // Two arrivals: a part of a line shows nowhere, so the peer gives it a while.
        QTest::qWait(100);
        peer1.send(0, " user.\"\r\n");
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2) != before1; }, kWaitMs));
        // The same line received by the other bot is shown again in both panes.
        peer2.send(0, "1019 ERROR \"No such user.\"\r\n");
        const QString entry = kStamp + "No such user.\r\n";
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2) == before1 + entry + entry; }, kWaitMs));
        QCOMPARE(f.pane(kBot1), before0 + entry + entry);
    }

    // Server text that repeats a password shows "****" in its place, whichever
    // account's password it is and whichever server sends it, before the login is
    // confirmed and after: the password is in no entry that either session writes.
    void passwordsInServerTextAreMasked()
    {
        const QByteArray password1 = "s3cr=t, \\pw", password2 = "second-pw";
        LoopbackPeer peer1, peer2;
        const QByteArray address1 = ownAddress();
        QVERIFY2(peer1.listen(QString::fromLatin1(address1), BotSession::kServerPort), qPrintable(peer1.errorString()));
        const QByteArray address2 = ownAddress();
        QVERIFY2(peer2.listen(QString::fromLatin1(address2), BotSession::kServerPort), qPrintable(peer2.errorString()));
        BotSessionFixture f(bot1At(address1), BotConfig{"IdlerTwo", password2, address2, "Lounge", "10000"});
        QStringList entries; // the panes after every write: each entry is whole in its pane then
        QObject::connect(&f.panes, &ChatPanes::paneChanged, &f.panes, [&](BotSlot slot) { entries << f.pane(slot); });
        f.s(kBot1).setLoginConfirmTimeoutMs(kLoginConfirmTestMs);
        QVERIFY(f.connectAndWait(kBot1) && f.connectAndWait(kBot2));
        QVERIFY(peer1.waitForConnections(1) && peer2.waitForConnections(1));
        QVERIFY(peer1.waitForBytes(0, 4 + 8 + password1.size() + 2));

        // Before the confirmation: a server that read the password line as a name, one
        // that quotes it without the closing quote (the message loses the line's last
        // byte), and the password as the last line, quoted when the login times out.
        peer1.send(0, "1019 ERROR \"" + password1 + " is not a valid account\"\r\n1019 ERROR \"You said: " + password1 +
                          "\r\nPassword: " + password1 + "\r\n");
        QVERIFY(QTest::qWaitFor([&] { return f.s(kBot1).socket().State() == Socket::kClosed; }, kWaitMs));
        const QString notValid = kStamp + "**** is not a valid account\r\n";
        const QString youSaid = kStamp + "You said: ***\r\n";
        QCOMPARE(f.pane(kBot1), kConnectedEntry + notValid + youSaid +
                                    "[12:34:56] The server did not confirm the login: \"Password: ****\"\r\n");

        // After bot 2's confirmation, its server repeats both passwords.
        QVERIFY(confirmLogin(f, kBot2, peer2));
        peer2.send(0, "1019 ERROR \"" + password2 + " and " + password1 + "\"\r\n");
        const QString both = kStamp + "**** and ****\r\n";
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith(both) && f.pane(kBot2).endsWith(both); }, kWaitMs));

        QVERIFY(entries.size() >= 10); // at least the entries checked above
        for (const QString& entry : std::as_const(entries)) {
            QVERIFY2(!entry.contains(QString::fromLatin1(password1)) && !entry.contains(QString::fromLatin1(password2)),
                     qPrintable(entry));
        }
    }

    // A password under 4 bytes cannot be masked without garbling text: one red notice
    // says so, at the account's first ConnectBot only; none for an empty password.
    void shortPasswordGetsOneNotice_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("notice");
        QTest::newRow("three bytes") << QByteArray("abc") << true;
        QTest::newRow("one byte") << QByteArray("x") << true;
        QTest::newRow("four bytes") << QByteArray("abcd") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void shortPasswordGetsOneNotice()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, notice);
        const QByteArray address = ownAddress();
        BotConfig c = bot1At(address); // nothing listens there
        c.password = password;
        BotSessionFixture f(c);
        const QString refused = kStamp + "Connection refused\r\n";
        const QString noticeEntry = kStamp +
                                    "Password is shorter than 4 bytes, too short to hide where the server's text "
                                    "repeats it. Use one of 4 bytes or more: that is shown as ****.\r\n";
        const QString first = (notice ? noticeEntry : QString()) + refused;
        f.s(kBot1).ConnectBot();
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith(refused); }, kWaitMs));
        QCOMPARE(f.pane(kBot1), first);
        if (notice)
            QCOMPARE(f.panes.pane(kBot1).runs()[1].colour, kRed);
        f.s(kBot1).ConnectBot();
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith(refused + refused); }, kWaitMs));
        QCOMPARE(f.pane(kBot1), first + refused);
    }

    // A watchdog tick that comes while the socket's report of a close or an error
    // still waits in the event loop must not swallow it: the reason comes first,
    // then the reconnect.
    void tickWithAPendingEndReportsItFirst_data()
    {
        QTest::addColumn<bool>("closedByServer");
        QTest::addColumn<int>("pendingState");
        QTest::newRow("server closed") << true << int(Socket::kClosing);
        // An address of this process's own where nothing listens: the attempt fails at once.
        QTest::newRow("attempt failed") << false << int(Socket::kError);
    }
    void tickWithAPendingEndReportsItFirst()
    {
        QFETCH(bool, closedByServer);
        QFETCH(int, pendingState);
        LoopbackPeer peer;
        const QByteArray address = ownAddress();
        QVERIFY2(peer.listen(QString::fromLatin1(address), BotSession::kServerPort), qPrintable(peer.errorString()));
        BotSessionFixture f(bot1At(closedByServer ? address : ownAddress()));
        if (closedByServer) {
            QVERIFY(f.connectAndWait(kBot1));
            QVERIFY(peer.waitForConnections(1));
            peer.closeConnection(0);
        } else {
            f.s(kBot1).ConnectBot();
        }
        const auto ended = [&] {
            const int state = f.s(kBot1).socket().State();
            return state == Socket::kClosing || state == Socket::kError || state == Socket::kClosed;
        };
        QVERIFY(turnUntil(ended));
        // Noticed, and its report not yet handled.
        QCOMPARE(int(f.s(kBot1).socket().State()), pendingState);
        const qsizetype before = f.pane(kBot1).size();
        f.nextTick(kBot1);
        const QString added = f.pane(kBot1).mid(before);
        const QString reason = closedByServer ? QStringLiteral("Server Closed!") : QStringLiteral("Connection refused");
        QVERIFY2(added.contains(reason) && added.endsWith(kStamp + "INFO: Reconnecting...\r\n") &&
                     added.indexOf(reason) < added.indexOf("Reconnecting"),
                 qPrintable(added));
        QCOMPARE(f.panes.pane(kBot1).runs()[f.panes.pane(kBot1).runs().size() - 4].colour, kRed);
        f.s(kBot1).Close(); // the new attempt is not what this is about
        // A second report that must not come has no state to wait for.
        QTest::qWait(100);
        QCOMPARE(f.pane(kBot1).count(reason), 1); // once, not again from the event loop
    }

    void antiIdleEmoteGoesOutOnTheNinetiethTick()
    {
        TwoConnectedSessions two;
        QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
        LoopbackPeer& peer1 = two.peer1;
        LoopbackPeer& peer2 = two.peer2;
        BotSessionFixture& f = two.f;
        const QByteArray sent1 = peer1.received(0), sent2 = peer2.received(0);
        const QString pane1 = f.pane(kBot1), pane2 = f.pane(kBot2);
        // Ticks alternate bot 1, bot 2: the 90th increment is always bot 2's.
        for (int round = 0; round < 2; ++round) {
            for (int pair = 0; pair < 45; ++pair) {
                f.s(kBot1).AntiIdle_Timer();
                f.s(kBot2).AntiIdle_Timer();
            }
            QCOMPARE(f.antiIdle.AntiIdleCount(), 0);
        }
        QVERIFY(peer2.waitForBytes(0, sent2.size() + 2 * 26));
        // Emotes that must not come (bot 1's, a third) have no state to wait for.
        QTest::qWait(50);
        QCOMPARE(peer2.received(0).mid(sent2.size()), QByteArray("/me VeXaLoNe v1.4 (Beta)\r\n").repeated(2));
        QCOMPARE(peer1.received(0), sent1);
        QCOMPARE(f.pane(kBot1), pane1);
        QCOMPARE(f.pane(kBot2), pane2); // a "/" line is never echoed

        // When the posting slot is down, nothing goes out and the count still resets.
        f.s(kBot2).Close();
        for (int pair = 0; pair < 45; ++pair) {
            f.s(kBot1).AntiIdle_Timer();
            f.s(kBot2).AntiIdle_Timer();
        }
        QCOMPARE(f.antiIdle.AntiIdleCount(), 0);
        // Likewise: nothing is to go out.
        QTest::qWait(50);
        QCOMPARE(peer1.received(0), sent1);
    }
};

VEX_TEST_GUILESS_MAIN(TestBotSession)
#include "tst_botsession.moc"
