// The sessions against the local chat server, which answers as a real server
// does: logins confirmed by "2010 NAME", a refused login that leaves the
// connection open, a second login of a logged-in account, the server's own 1019
// lines, emotes, and lines written in pieces; and the reconnects after an
// outage and against a server that ends every login at once.
#include "BotSessionFixture.h"
#include "ChatTestClient.h"
#include "bots/AntiIdleCounter.h"
#include "platform/Socket.h"
#include "tools/chatserver/ChatServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kWaitMs = 5000;
// Shorter than the 30 s the program allows, yet far longer than the in-process
// server takes to answer on a loaded machine, so that its answer always comes first.
constexpr int kLoginConfirmMs = 2000;
constexpr int kTestProgramOctet = 99;

// The local chat server on the chat port of an address of this process's own.
struct Server {
    Server()
    {
        server.addAccount("IdlerOne", "s3cr=t, \\pw");
        server.addAccount("IdlerTwo", "pw2");
        server.setFloodLimits(FloodLimits::disabled());
        const QHostAddress own = privateLoopbackAddress(kTestProgramOctet);
        address = own.toString().toLatin1();
        ok = server.listen(own, 6112);
    }
    ChatServer server;
    QByteArray address;
    bool ok = false;
};

BotConfig account(const char* name, const char* password, const QByteArray& address)
{
    return BotConfig{name, password, address, "Idle Lounge", "10000"};
}

// The local chat server on an address of this process's own and a port the system
// picked, with bot 1's account.
struct PrivateServer {
    PrivateServer()
    {
        server.addAccount("IdlerOne", "s3cr=t, \\pw");
        server.setFloodLimits(FloodLimits::disabled());
        ok = server.listen(privateLoopbackAddress(kTestProgramOctet), 0);
    }
    BotConfig bot1(const QByteArray& interval) const
    {
        BotConfig c = account("IdlerOne", "s3cr=t, \\pw", "");
        c.server = server.address().toString().toLatin1() + ':' + QByteArray::number(server.port());
        c.interval = interval;
        return c;
    }
    ChatServer server;
    bool ok = false;
};
} // namespace

class TestBotSessionChatServer : public QObject {
    Q_OBJECT
private slots:
    void bothAccountsLogInAndJoinTheirHome()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.address + ": " + s.server.errorString()));
        QSignalSpy joined(&s.server, &ChatServer::channelJoined);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", s.address), account("IdlerTwo", "pw2", s.address));
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        for (BotSlot i : kBotSlots) {
            f.s(i).setLoginConfirmTimeoutMs(kLoginConfirmMs);
            QVERIFY(f.connectAndWait(i));
        }
        QVERIFY(QTest::qWaitFor([&] { return s.server.channelOf("IdlerTwo") == "Idle Lounge"; }, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return s.server.channelOf("IdlerOne") == "Idle Lounge"; }, kWaitMs));
        // The confirmations stopped the bounds: nothing shows a timer that stays
        // stopped, so the bounds are let run out before the sessions are looked at.
        QTest::qWait(int(qMax<qint64>(0, kLoginConfirmMs - sinceConnect.elapsed())) + 200);
        for (BotSlot i : kBotSlots) {
            QCOMPARE(f.s(i).socket().State(), Socket::kConnected);
            QVERIFY(!f.pane(i).contains("did not confirm"));
            QVERIFY(!f.pane(i).contains("s3cr"));
        }
        // The server greets with a 1019 line; each greeting shows in both panes.
        QVERIFY(f.pane(kBot1).contains("Hello IdlerOne, welcome to Local Chat Server!\r\n"));
        QVERIFY(f.pane(kBot2).contains("Hello IdlerOne, welcome to Local Chat Server!\r\n"));
        QVERIFY(f.pane(kBot1).contains("Hello IdlerTwo, welcome to Local Chat Server!\r\n"));
    }

    void refusedLoginIsReportedAndRetried_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("accountAlreadyIn");
        QTest::newRow("wrong password") << QByteArray("wrong") << false;
        QTest::newRow("account logged in on another connection") << QByteArray("pw2") << true;
    }
    void refusedLoginIsReportedAndRetried()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, accountAlreadyIn);
        Server s;
        QVERIFY2(s.ok, qPrintable(s.address + ": " + s.server.errorString()));
        QSignalSpy failed(&s.server, &ChatServer::clientLoginFailed);
        QSignalSpy names(&s.server, &ChatServer::nameReceived);
        QSignalSpy connections(&s.server, &ChatServer::clientConnected);
        // Bot 1 and bot 2 use the same account when it is to be logged in already.
        BotSessionFixture f(account("IdlerTwo", "pw2", s.address),
                            account("IdlerTwo", password.constData(), s.address));
        if (accountAlreadyIn) {
            QVERIFY(f.connectAndWait(kBot1));
            QVERIFY(QTest::qWaitFor([&] { return s.server.loggedInNames().size() == 1; }, kWaitMs));
        }
        f.s(kBot2).setLoginConfirmTimeoutMs(kLoginConfirmMs);
        QVERIFY(f.connectAndWait(kBot2));
        const int connectionId = connections.last().at(0).toInt();
        QVERIFY(failed.wait(kWaitMs));
        // The refused connection is still open: the emote due now is not sent into it.
        for (int tick = 0; tick < AntiIdleCounter::kEmoteEveryTicks; ++tick)
            f.s(kBot2).AntiIdle_Timer();
        QVERIFY(QTest::qWaitFor([&] { return f.s(kBot2).socket().State() == Socket::kClosed; }, kWaitMs));
        // No line of ours was taken for an account name.
        for (const QList<QVariant>& name : names)
            QVERIFY2(!name.at(1).toByteArray().contains("/join") && !name.at(1).toByteArray().startsWith("/me"),
                     name.at(1).toByteArray().constData());
        // The reason the server gave, quoted; never the password.
        QVERIFY2(f.pane(kBot2).endsWith("[12:34:56] The server did not confirm the login: \"Login failed.\"\r\n"),
                 qPrintable(f.pane(kBot2)));
        QVERIFY(f.pane(kBot2).contains("INFO: Connected!"));
        QVERIFY(!f.pane(kBot2).contains("In Home"));
        QVERIFY(!f.pane(kBot2).contains(QString::fromLatin1(password)));
        // Nothing but the login went out on that connection.
        QCOMPARE(s.server.receivedBytes(connectionId), "\x03\x04IdlerTwo\r\n" + password + "\r\n");

        f.nextTick(kBot2);
        QVERIFY(f.pane(kBot2).endsWith("INFO: Reconnecting...\r\n"));
        QVERIFY(QTest::qWaitFor([&] { return failed.size() >= 2; }, kWaitMs));
        if (accountAlreadyIn) // the first connection of the account is left alone
            QCOMPARE(f.s(kBot1).socket().State(), Socket::kConnected);
    }

    // The server is down for 40 s, then listens again. Refused connects cost it nothing:
    // every check in between tries, and the account is back within one period and half
    // a second of the server listening. The watchdog's checks come by hand, one period
    // apart on the sessions' clock; connects and logins take their real time.
    void backRightAfterAnOutage_data()
    {
        QTest::addColumn<int>("loginTicks"); // the checks the login lasted; -1: down from the start
        QTest::newRow("down from the start") << -1;
        QTest::newRow("down after a login of 5 s") << 5;
        QTest::newRow("down after a login of 10 minutes") << 600;
    }
    void backRightAfterAnOutage()
    {
        QFETCH(int, loginTicks);
        PrivateServer s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        BotSessionFixture f(s.bot1("1000"));
        BotSession& session = f.s(kBot1);
        const auto closed = [&] { return session.socket().State() == Socket::kClosed; };
        if (loginTicks < 0) {
            s.server.stopAccepting();
            session.ConnectBot();
        } else {
            QVERIFY(f.connectAndWait(kBot1));
            QVERIFY(QTest::qWaitFor([&] { return session.isLoggedIn(); }, kWaitMs));
            for (int tick = 0; tick < loginTicks; ++tick)
                f.nextTick(kBot1);
            QVERIFY(session.isLoggedIn());
            s.server.stopAccepting();
            s.server.closeAllClients();
        }
        QVERIFY(QTest::qWaitFor(closed, kWaitMs));
        const qint64 downAtMs = f.nowMs();

        int attemptsWhileDown = 0;
        for (int tick = 0; tick < 40; ++tick) {
            f.nextTick(kBot1);
            if (!closed()) {
                ++attemptsWhileDown;
                QVERIFY(QTest::qWaitFor(closed, kWaitMs));
            }
        }
        QCOMPARE(attemptsWhileDown, 40);
        QVERIFY2(f.pane(kBot1).endsWith("Connection refused\r\n"), qPrintable(f.pane(kBot1)));

        // Listening again right after a check: the worst case.
        QVERIFY2(s.server.resumeAccepting(), qPrintable(s.server.errorString()));
        const qint64 listeningAtMs = f.nowMs();
        while (!session.isLoggedIn() && f.nowMs() - listeningAtMs < 120000) {
            f.nextTick(kBot1);
            QVERIFY(QTest::qWaitFor([&] { return session.isLoggedIn() || closed(); }, kWaitMs));
        }
        const qint64 backAfterMs = f.nowMs() - listeningAtMs;
        qInfo("down %lld ms; logged in again %lld ms after the server listened", listeningAtMs - downAtMs, backAfterMs);
        QVERIFY(session.isLoggedIn());
        const QString pane = f.pane(kBot1);
        QVERIFY2(pane.mid(pane.lastIndexOf("Connection refused")).contains("INFO: In Home\r\n"), qPrintable(pane));
        QVERIFY2(backAfterMs <= 1500, qPrintable(QString::number(backAfterMs)));
    }

    // A server that confirms every login and ends the connection as soon as the account has
    // joined its home: at most 10 logins in the first minute, then one a minute. A login
    // that lasted a minute starts the sequence again. The watchdog ticks every 10 ms on the
    // session's own clock, which stands still while a connection is made and ended.
    void serverThatEndsEveryLoginAtOnce()
    {
        PrivateServer s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        BotSessionFixture f(s.bot1("10"));
        BotSession& session = f.s(kBot1);
        qint64 nowMs = 0;
        session.setClock([&] { return nowMs; });
        bool holdLogins = false;
        QList<qint64> loginsAtMs;
        // The server places a new login in its own channel first; the join of the home
        // shows that the session took the confirmation.
        connect(&s.server, &ChatServer::channelJoined, this, [&](const QByteArray& name, const QByteArray& channel) {
            if (channel != "Idle Lounge")
                return;
            loginsAtMs << nowMs;
            if (!holdLogins)
                s.server.closeClient(name);
        });
        const auto closed = [&] { return session.socket().State() == Socket::kClosed; };
        // Ticks every 10 ms up to untilMs; each attempt is waited for until it has ended.
        const auto tickUntil = [&](qint64 untilMs) {
            while (nowMs < untilMs) {
                nowMs += 10;
                session.tmrRecon_Timer();
                if (!holdLogins && !QTest::qWaitFor(closed, kWaitMs))
                    return false;
            }
            return true;
        };
        session.ConnectBot();
        QVERIFY(QTest::qWaitFor(closed, kWaitMs));
        QVERIFY(tickUntil(300000));

        const auto inFirstMinute =
            std::count_if(loginsAtMs.cbegin(), loginsAtMs.cend(), [](qint64 atMs) { return atMs < 60000; });
        qInfo("logins in the first minute: %d, at %s ms", int(inFirstMinute),
              qPrintable(QStringList([&] {
                             QStringList times;
                             for (qint64 atMs : loginsAtMs)
                                 times << QString::number(atMs);
                             return times;
                         }())
                             .join(QStringLiteral(", "))));
        QVERIFY2(inFirstMinute <= 10, qPrintable(QString::number(inFirstMinute)));
        int gapsAfterTheFirstMinute = 0;
        for (qsizetype i = 1; i < loginsAtMs.size(); ++i) {
            if (loginsAtMs[i - 1] < 60000)
                continue;
            QCOMPARE(loginsAtMs[i] - loginsAtMs[i - 1], qint64(60000));
            ++gapsAfterTheFirstMinute;
        }
        QVERIFY(gapsAfterTheFirstMinute >= 3);
        QCOMPARE(s.server.loggedInNames(), QByteArrayList());

        // The next login is held for a minute, then ended: the next tick logs in again, and
        // the gaps start again from the shortest.
        const qsizetype held = loginsAtMs.size();
        holdLogins = true;
        while (loginsAtMs.size() == held && nowMs < 400000) {
            nowMs += 10;
            session.tmrRecon_Timer();
            QVERIFY(QTest::qWaitFor([&] { return loginsAtMs.size() > held || closed(); }, kWaitMs));
        }
        QCOMPARE(loginsAtMs.size(), held + 1);
        QVERIFY(tickUntil(loginsAtMs.back() + 60000));
        QVERIFY2(session.isLoggedIn(), qPrintable(f.pane(kBot1)));
        holdLogins = false;
        s.server.closeClient("IdlerOne");
        QVERIFY(QTest::qWaitFor(closed, kWaitMs));
        const qint64 endedAtMs = nowMs;
        QVERIFY(tickUntil(endedAtMs + 1000));
        QCOMPARE(loginsAtMs.mid(held + 1),
                 (QList<qint64>{endedAtMs + 10, endedAtMs + 210, endedAtMs + 410, endedAtMs + 810}));
    }

    void emoteReachesTheChannel()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.address + ": " + s.server.errorString()));
        QSignalSpy emotes(&s.server, &ChatServer::emoteSent);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", s.address));
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(QTest::qWaitFor([&] { return s.server.channelOf("IdlerOne") == "Idle Lounge"; }, kWaitMs));
        for (int tick = 0; tick < 90; ++tick)
            f.s(kBot1).AntiIdle_Timer();
        QVERIFY(emotes.wait(kWaitMs));
        QCOMPARE(emotes[0].at(0).toByteArray(), QByteArray("IdlerOne"));
        QCOMPARE(emotes[0].at(1).toByteArray(), QByteArray("VeXaLoNe v1.4 (Beta)"));
    }

    void linesWrittenByteByByteAreHandledWhole()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.address + ": " + s.server.errorString()));
        WriteSplit split;
        split.mode = WriteSplit::Mode::EveryByte;
        s.server.setWriteSplit(split);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", s.address));
        f.s(kBot1).setLoginConfirmTimeoutMs(3000);
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2).contains("welcome"); }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2).endsWith("!\r\n"); }, 15000));
        QCOMPARE(f.pane(kBot2), QStringLiteral("[12:34:56] Hello IdlerOne, welcome to Local Chat Server!\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestBotSessionChatServer)
#include "tst_botsession_chatserver.moc"
