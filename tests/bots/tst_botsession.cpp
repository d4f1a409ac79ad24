// One account's session over a real loopback socket: the login bytes, the status
// entries, the Close and Error handlers, SendToBot, the watchdog, the login
// confirmation and the anti-idle emote.
#include "BotSessionFixture.h"
#include "LoopbackPeer.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "ui/ChatPanes.h"
#include "bots/ChatColour.h"

#include <QTcpServer>
#include <QTest>

using namespace ChatColour;

namespace {
constexpr int kWaitMs = 5000;
const QString kStamp = QStringLiteral("[12:34:56] ");

BotConfig bot1At(const char* address)
{
    BotConfig c;
    c.server = address;
    return c;
}

// Both sessions connected, each to its own scripted peer.
struct TwoConnectedSessions {
    TwoConnectedSessions(const char* address1, const char* address2)
        : f(bot1At(address1), BotConfig{"IdlerTwo", "pw2", address2, "Lounge", "10000"})
    {
        ok = peer1.listen(address1, BotSession::kServerPort) && peer2.listen(address2, BotSession::kServerPort) &&
             f.connectAndWait(kBot1) && f.connectAndWait(kBot2) && peer1.waitForBytes(0, 1) && peer2.waitForBytes(0, 1);
        QTest::qWait(50);  // the login and join have arrived whole
    }
    LoopbackPeer peer1, peer2;
    BotSessionFixture f;
    bool ok = false;
};

QString connectedEntries()
{
    return kStamp + "INFO: Connected!\r\n" + kStamp + "INFO: In Home\r\n";
}
}  // namespace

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
        QVERIFY(peer.listen("127.0.0.31", BotSession::kServerPort));
        BotConfig c = bot1At("127.0.0.31");
        c.username = name;
        c.password = password;
        c.home = home;
        BotSessionFixture f(c);
        f.s(kBot1).ConnectBot();
        QVERIFY(peer.waitForBytes(0, expected.size()));
        QTest::qWait(50);
        QCOMPARE(peer.received(0), expected);
    }

    void eachSocketGoesToItsOwnServer()
    {
        LoopbackPeer peer1, peer2;
        QVERIFY(peer1.listen("127.0.0.32", BotSession::kServerPort));
        QVERIFY(peer2.listen("127.0.0.33", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.32"), BotConfig{"IdlerTwo", "pw2", "127.0.0.33", "Lounge", "10000"});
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
        QTest::newRow("IPv4 address and port") << QStringLiteral("127.0.0.35") << QByteArray("127.0.0.35");
        QTest::newRow("IPv6 address in brackets and port") << QStringLiteral("::1") << QByteArray("[::1]");
    }
    void serverWithAPort()
    {
        QFETCH(QString, listenAddress);
        QFETCH(QByteArray, serverPrefix);
        QTcpServer probe;  // a free port, not 6112
        if (!probe.listen(QHostAddress(listenAddress), 0))
            QSKIP("this machine has no such loopback address");
        const quint16 port = probe.serverPort();
        probe.close();
        LoopbackPeer peer;
        QVERIFY(peer.listen(listenAddress, port));
        BotSessionFixture f(bot1At(serverPrefix + ':' + QByteArray::number(port)));
        f.s(kBot1).ConnectBot();
        QVERIFY(peer.waitForBytes(0, 10));
        QVERIFY(peer.received(0).startsWith("\x03\x04IdlerOne\r\n"));
    }

    void connectWritesTwoEntriesIntoItsOwnPane()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.34", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.34"));
        QVERIFY(f.connectAndWait(kBot1));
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
        BotSessionFixture f(bot1At("127.0.0.35"));  // nothing listens there
        f.s(kBot1).ConnectBot();
        QVERIFY(QTest::qWaitFor([&] { return !f.pane(kBot1).isEmpty(); }, kWaitMs));
        QCOMPARE(f.pane(kBot1), kStamp + "Connection refused\r\n");
        QCOMPARE(f.panes.pane(kBot1).runs()[1].colour, kRed);
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
    }

    void serverCloseThenWatchdogReconnects()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.36", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.36"));
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(peer.waitForConnections(1));
        peer.closeConnection(0);
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith("Server Closed!\r\n"); }, kWaitMs));
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
        QTest::qWait(100);
        QCOMPARE(peer.connectionCount(), 1);  // nothing until the watchdog ticks

        f.s(kBot1).tmrRecon_Timer();
        QVERIFY(f.pane(kBot1).endsWith(kStamp + "INFO: Reconnecting...\r\n"));
        QVERIFY(peer.waitForBytes(1, 33));
        QCOMPARE(peer.received(1), QByteArray("\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n"));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).endsWith("INFO: In Home\r\n"); }, kWaitMs));
        QCOMPARE(f.pane(kBot1).count("Reconnecting"), 1);
    }

    void closeByTheProgramWritesNothing()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.37", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.37"));
        QVERIFY(f.connectAndWait(kBot1));
        f.s(kBot1).Close();
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
        QVERIFY(QTest::qWaitFor([&] { return !peer.isOpen(0); }, kWaitMs));
        QTest::qWait(100);
        QCOMPARE(f.pane(kBot1), connectedEntries());
    }

    void sendToBot_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("echo");  // empty: no echo expected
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
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.38", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.38"));
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(peer.waitForConnections(1));
        const QByteArray login = "\x03\x04IdlerOne\r\ns3cr=t, \\pw\r\n/join Idle Lounge\r\n";
        QVERIFY(peer.waitForBytes(0, login.size()));
        f.s(kBot1).SendToBot(line);
        QVERIFY(peer.waitForBytes(0, login.size() + line.size() + 2));
        QCOMPARE(peer.received(0).mid(login.size()), line + "\r\n");
        QCOMPARE(f.pane(kBot1), connectedEntries() + echo);
        if (!echo.isEmpty()) {
            const auto& runs = f.panes.pane(kBot1).runs();
            QCOMPARE(runs[runs.size() - 2].colour, kCyan);
            QCOMPARE(runs.back().colour, kWhite);
        }
    }

    void sendToBotWhileDisconnectedDoesNothing()
    {
        BotSessionFixture f(bot1At("127.0.0.39"));
        f.s(kBot1).SendToBot("hello");
        QCOMPARE(f.pane(kBot1), QString());
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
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
        QVERIFY(peer.listen("127.0.0.40", BotSession::kServerPort));
        BotConfig c = bot1At("127.0.0.40");
        c.interval = interval;
        BotSessionFixture f(c);
        QVERIFY(f.connectAndWait(kBot1));
        f.s(kBot1).watchdog().setEnabled(true);
        f.s(kBot1).tmrRecon_Timer();
        f.s(kBot1).tmrRecon_Timer();
        QCOMPARE(f.s(kBot1).watchdog().Interval(), periodMs);
        const QString report = kStamp + "Interval \"" + QString::fromLatin1(interval) +
                               "\" is not a number of milliseconds from 0 to 65535; using 10000.\r\n";
        // A connected slot's watchdog writes nothing else, however often it ticks.
        QCOMPARE(f.pane(kBot1), connectedEntries() + (reported ? report : QString()));
    }

    void intervalZeroStopsTheWatchdogAfterItsTick()
    {
        BotSessionFixture f([] { BotConfig c = bot1At("127.0.0.41"); c.interval = "0"; return c; }());
        f.s(kBot1).ConnectBot();  // loads the settings; nothing listens there
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot1).contains("refused"); }, kWaitMs));
        f.s(kBot1).watchdog().setEnabled(true);
        f.s(kBot1).tmrRecon_Timer();
        QVERIFY(!f.s(kBot1).watchdog().isTicking());
        QVERIFY(f.pane(kBot1).endsWith("INFO: Reconnecting...\r\n"));  // the one tick still reconnects
    }

    void attemptInProgressIsNotAbandoned()
    {
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.42", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.42"));
        f.s(kBot1).ConnectBot();
        const int state = f.s(kBot1).socket().State();
        QVERIFY(state == Socket::kResolvingHost || state == Socket::kConnecting);
        f.s(kBot1).tmrRecon_Timer();
        QVERIFY(!f.pane(kBot1).contains("Reconnecting"));
        QVERIFY(QTest::qWaitFor([&] { return f.s(kBot1).socket().State() == Socket::kConnected; }, kWaitMs));
        QTest::qWait(50);
        QCOMPARE(peer.connectionCount(), 1);
    }

    // A server that refuses a login answers with text and keeps the connection
    // open; only "2010 NAME" confirms. Without it the login is reported and the
    // socket closed, so that the watchdog tries again.
    void loginConfirmation_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("refused") << QByteArray("Login failed.\r\n\r\nUsername: ") << false;
        QTest::newRow("confirmed") << QByteArray("Username: IdlerOne\r\nPassword: \r\n2010 NAME IdlerOne\r\n") << true;
    }
    void loginConfirmation()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, confirmed);
        LoopbackPeer peer;
        QVERIFY(peer.listen("127.0.0.43", BotSession::kServerPort));
        BotSessionFixture f(bot1At("127.0.0.43"));
        f.s(kBot1).setLoginConfirmTimeoutMs(300);
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(peer.waitForConnections(1));
        peer.send(0, reply);
        QTest::qWait(600);
        if (confirmed) {
            QCOMPARE(f.s(kBot1).socket().State(), Socket::kConnected);
            QCOMPARE(f.pane(kBot1), connectedEntries());
            return;
        }
        QCOMPARE(f.s(kBot1).socket().State(), Socket::kClosed);
        QCOMPARE(f.pane(kBot1), connectedEntries() + kStamp + "The server did not confirm the login.\r\n");
        QCOMPARE(f.panes.pane(kBot1).runs().back().colour, kRed);
        f.s(kBot1).tmrRecon_Timer();
        QVERIFY(peer.waitForConnections(2));
    }

    void serverErrorsShowInBothPanesOnceAndWhole()
    {
        TwoConnectedSessions two("127.0.0.45", "127.0.0.46");
        QVERIFY(two.ok);
        LoopbackPeer& peer1 = two.peer1;
        LoopbackPeer& peer2 = two.peer2;
        BotSessionFixture& f = two.f;
        const QString before0 = f.pane(kBot1), before1 = f.pane(kBot2);
        // Split in the middle of the message, across two arrivals.
        peer1.send(0, "1019 ERROR \"No such");
        QTest::qWait(100);
        peer1.send(0, " user.\"\r\n");
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2) != before1; }, kWaitMs));
        // The same line received by the other bot is shown again in both panes.
        peer2.send(0, "1019 ERROR \"No such user.\"\r\n");
        const QString entry = kStamp + "No such user.\r\n";
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2) == before1 + entry + entry; }, kWaitMs));
        QCOMPARE(f.pane(kBot1), before0 + entry + entry);
    }

    void antiIdleEmoteGoesOutOnTheNinetiethTick()
    {
        TwoConnectedSessions two("127.0.0.47", "127.0.0.48");
        QVERIFY(two.ok);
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
        QTest::qWait(50);
        QCOMPARE(peer2.received(0).mid(sent2.size()), QByteArray("/me VeXaLoNe v1.4 (Beta)\r\n").repeated(2));
        QCOMPARE(peer1.received(0), sent1);
        QCOMPARE(f.pane(kBot1), pane1);
        QCOMPARE(f.pane(kBot2), pane2);  // a "/" line is never echoed

        // When the posting slot is down, nothing goes out and the count still resets.
        f.s(kBot2).Close();
        for (int pair = 0; pair < 45; ++pair) {
            f.s(kBot1).AntiIdle_Timer();
            f.s(kBot2).AntiIdle_Timer();
        }
        QCOMPARE(f.antiIdle.AntiIdleCount(), 0);
        QTest::qWait(50);
        QCOMPARE(peer1.received(0), sent1);
    }
};

QTEST_GUILESS_MAIN(TestBotSession)
#include "tst_botsession.moc"
