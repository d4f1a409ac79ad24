// The sessions against the local chat server, which answers as a real server
// does: logins confirmed by "2010 NAME", a refused login that leaves the
// connection open, a second login of a logged-in account, the server's own 1019
// lines, emotes, and lines written in pieces.
#include "BotSessionFixture.h"
#include "bots/AntiIdleCounter.h"
#include "platform/Socket.h"
#include "tools/chatserver/ChatServer.h"

#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kWaitMs = 5000;
constexpr int kLoginConfirmMs = 400;

struct Server {
    explicit Server(const char* address)
    {
        server.addAccount("IdlerOne", "s3cr=t, \\pw");
        server.addAccount("IdlerTwo", "pw2");
        server.setFloodLimits(FloodLimits::disabled());
        ok = server.listen(QHostAddress(QString::fromLatin1(address)), 6112);
    }
    ChatServer server;
    bool ok = false;
};

BotConfig account(const char* name, const char* password, const char* address)
{
    return BotConfig{name, password, address, "Idle Lounge", "10000"};
}
} // namespace

class TestBotSessionChatServer : public QObject {
    Q_OBJECT
private slots:
    void bothAccountsLogInAndJoinTheirHome()
    {
        Server s("127.0.0.81");
        QVERIFY(s.ok);
        QSignalSpy joined(&s.server, &ChatServer::channelJoined);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", "127.0.0.81"),
                            account("IdlerTwo", "pw2", "127.0.0.81"));
        for (BotSlot i : kBotSlots) {
            f.s(i).setLoginConfirmTimeoutMs(kLoginConfirmMs);
            QVERIFY(f.connectAndWait(i));
        }
        QVERIFY(QTest::qWaitFor([&] { return s.server.channelOf("IdlerTwo") == "Idle Lounge"; }, kWaitMs));
        QCOMPARE(s.server.channelOf("IdlerOne"), QByteArray("Idle Lounge"));
        QTest::qWait(kLoginConfirmMs + 200);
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
        Server s("127.0.0.82");
        QVERIFY(s.ok);
        QSignalSpy failed(&s.server, &ChatServer::clientLoginFailed);
        QSignalSpy names(&s.server, &ChatServer::nameReceived);
        QSignalSpy connections(&s.server, &ChatServer::clientConnected);
        // Bot 1 and bot 2 use the same account when it is to be logged in already.
        BotSessionFixture f(account("IdlerTwo", "pw2", "127.0.0.82"),
                            account("IdlerTwo", password.constData(), "127.0.0.82"));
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

        f.s(kBot2).tmrRecon_Timer();
        QVERIFY(f.pane(kBot2).endsWith("INFO: Reconnecting...\r\n"));
        QVERIFY(QTest::qWaitFor([&] { return failed.size() >= 2; }, kWaitMs));
        if (accountAlreadyIn) // the first connection of the account is left alone
            QCOMPARE(f.s(kBot1).socket().State(), Socket::kConnected);
    }

    void emoteReachesTheChannel()
    {
        Server s("127.0.0.83");
        QVERIFY(s.ok);
        QSignalSpy emotes(&s.server, &ChatServer::emoteSent);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", "127.0.0.83"));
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
        Server s("127.0.0.84");
        QVERIFY(s.ok);
        WriteSplit split;
        split.mode = WriteSplit::Mode::EveryByte;
        s.server.setWriteSplit(split);
        BotSessionFixture f(account("IdlerOne", "s3cr=t, \\pw", "127.0.0.84"));
        f.s(kBot1).setLoginConfirmTimeoutMs(3000);
        QVERIFY(f.connectAndWait(kBot1));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2).contains("welcome"); }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(kBot2).endsWith("!\r\n"); }, 15000));
        QCOMPARE(f.pane(kBot2), QStringLiteral("[12:34:56] Hello IdlerOne, welcome to Local Chat Server!\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestBotSessionChatServer)
#include "tst_botsession_chatserver.moc"
