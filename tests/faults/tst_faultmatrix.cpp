// Every kind of network and server fault, for either slot: the slot's pane gets
// the red entry of its Close or Error handler (or of the unconfirmed login) and
// the socket is closed; the watchdog's next tick writes one reconnecting line and
// tries again; the other slot stays connected to its own server, its pane showing
// nothing of the fault but the server messages that go into both panes by design;
// and no password shows in a pane or the process's output. (The tray tooltip is the
// window's: tst_frmbot reads it.)
//
// The process moves into a network namespace of its own at start (inside a user
// namespace of its own when not root), where the cases that need routes or
// addresses of their own can have them; where the machine allows no namespace those
// cases are skipped, say so, and ctest lists the program as not run.
#include "BotSessionFixture.h"
#include "ChatTestClient.h"
#include "FaultedServer.h"
#include "NetworkNamespace.h"
#include "OutputCapture.h"
#include "RunSecrets.h"
#include "SkippedCases.h"
#include "bots/BotSession.h"
#include "bots/ChatColour.h"
#include "platform/Socket.h"
#include "tools/chatserver/ChatServer.h"
#include "ui/ChatPanes.h"

#include <QTest>

#include <memory>

namespace {
constexpr int kTestProgramOctet = 94;
constexpr int kWaitMs = 5000;
// The slowest detection is the keepalive's, about three seconds.
constexpr int kFaultWaitMs = 15000;
const QString kStamp = QStringLiteral("[12:34:56] ");
const QByteArray kHome = "Lounge";
const QByteArray kNames[kBotCount] = {"One", "Two"};

struct Case {
    const char* name;
    Fault fault;
    const char* entry; // the red entry's text, or a part of it
    bool exact;        // our own text; else the toolkit's description of the OS error
    const char* again; // a part of the entry when the fault persists; nullptr: the server sees a new connection
    bool needsNamespace;
};

const Case kCases[] = {
    {"refused", Fault::Refused, "refused", false, "refused", false},
    {"accepted then closed at once", Fault::ClosedAtOnce, "Server Closed!", true, nullptr, false},
    {"closed in the middle of the login", Fault::ClosedMidLogin, "Server Closed!", true, nullptr, false},
    // The toolkit reports a reset exactly like an orderly close.
    {"reset", Fault::Reset, "Server Closed!", true, nullptr, false},
    {"accepted, never answering", Fault::NeverAnswers, "The server did not confirm the login.", true, nullptr, false},
    {"handshake never completes", Fault::HandshakeNeverCompletes, "Connection timed out", true, "Connection timed out",
     false},
    {"host name does not resolve", Fault::NameDoesNotResolve, "not found", false, "not found", false},
    {"no route to the host", Fault::NoRoute, "unreachable", false, "unreachable", true},
    // The server's reason is quoted.
    {"login refused (wrong password)", Fault::LoginRefused, "The server did not confirm the login: \"Login failed.\"",
     true, nullptr, false},
    {"account already logged in", Fault::AccountAlreadyIn, "The server did not confirm the login: \"Login failed.\"",
     true, nullptr, false},
    {"closed by the server's admin", Fault::AdminClose, "Server Closed!", true, nullptr, false},
    {"server shutting down", Fault::ServerShutDown, "Server Closed!", true, "refused", false},
    {"peer vanishes without closing", Fault::PeerVanishes, "timed out", false, "unreachable", true},
};

// Addresses of this process's own, so that the suite can run in parallel even
// where the process has no namespace of its own.
QString loopbackAddress()
{
    return privateLoopbackAddress(kTestProgramOctet).toString();
}

const PaneRun& lastRun(const ChatPanes& panes, BotSlot slot)
{
    static const PaneRun kNone;
    const auto& runs = panes.pane(slot).runs();
    return runs.empty() ? kNone : runs.back();
}

// The other slot's server: a real login that must outlast the fault next door.
struct OtherServer {
    OtherServer(const QByteArray& name, const QByteArray& password)
    {
        server.addAccount(name, password);
        server.setServerName("Srv");
        server.setFloodLimits(FloodLimits::disabled());
        QObject::connect(&server, &ChatServer::clientConnected, &server, [this] { ++connections; });
        QObject::connect(&server, &ChatServer::clientDisconnected, &server, [this] { ++disconnections; });
    }
    ChatServer server;
    int connections = 0;
    int disconnections = 0;
};

QString welcome(const QByteArray& name)
{
    return kStamp + "Hello " + QString::fromLatin1(name) + ", welcome to Srv!\r\n";
}
} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (BotSlot slot : kBotSlots)
            m_passwords[slot] = m_secrets.fresh(QStringLiteral("bot %1's password").arg(slot + 1));
        m_serverPassword = m_secrets.fresh(QStringLiteral("the server's password of a refused login"));
        if (!NetworkNamespace::entered())
            qInfo("no network namespace: %s", qPrintable(NetworkNamespace::whyNot()));
    }

    void init() { m_capture = std::make_unique<OutputCapture>(); }

    void cleanup()
    {
        const QByteArray output = m_capture->finish();
        m_capture.reset();
        const QString leak = m_secrets.leakIn(output, QStringLiteral("the process's output"));
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

    void sessionSurvivesFault_data()
    {
        QTest::addColumn<int>("caseIndex");
        QTest::addColumn<int>("slotIndex");
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            for (BotSlot slot : kBotSlots)
                QTest::addRow("%s, bot %d", kCases[i].name, slot + 1) << i << int(slot);
        }
    }
    void sessionSurvivesFault()
    {
        QFETCH(int, caseIndex);
        QFETCH(int, slotIndex);
        const BotSlot slot = kBotSlots.at(slotIndex);
        const Case& c = kCases[caseIndex];
        if (c.needsNamespace && !NetworkNamespace::entered())
            VEX_SKIP(qPrintable("needs a network namespace of its own: " + NetworkNamespace::whyNot()));
        const BotSlot other = slot == kBot1 ? kBot2 : kBot1;

        FaultedServer faulted(c.fault, slot, loopbackAddress(), {kNames[slot], m_passwords[slot], m_serverPassword});
        const QString setUpError = faulted.setUp();
        QVERIFY2(setUpError.isEmpty(), qPrintable(setUpError));
        OtherServer otherServer(kNames[other], m_passwords[other]);
        const QString otherAddress = loopbackAddress();
        QVERIFY2(otherServer.server.listen(QHostAddress(otherAddress), BotSession::kServerPort),
                 qPrintable(otherAddress + ": " + otherServer.server.errorString()));

        BotConfig configs[kBotCount];
        for (BotSlot i : kBotSlots)
            configs[i] = BotConfig{kNames[i], m_passwords[i], {}, kHome, "10000"};
        configs[slot].server = faulted.host();
        configs[other].server = otherAddress.toLatin1();
        BotSessionFixture f(configs[0], configs[1]);

        // The other slot first, settled: logged in and its welcome shown in both panes.
        QVERIFY(f.connectAndWait(other));
        QVERIFY(QTest::qWaitFor([&] { return f.pane(slot).contains(welcome(kNames[other])); }, kWaitMs));
        const QString otherBefore = f.pane(other);

        faulted.arm(f.s(slot));
        f.s(slot).ConnectBot();
        const QString strikeError = faulted.strike(f.s(slot));
        QVERIFY2(strikeError.isEmpty(), qPrintable(strikeError));

        // Only the handlers close the socket here (no watchdog runs): closed means handled.
        QVERIFY2(
            QTest::qWaitFor([&] { return f.s(slot).socket().State() == Socket::kClosed; }, kFaultWaitMs),
            qPrintable(
                QStringLiteral("not closed; state %1, pane: %2").arg(f.s(slot).socket().State()).arg(f.pane(slot))));
        const PaneRun& entry = lastRun(f.panes, slot);
        QCOMPARE(entry.colour, ChatColour::kRed);
        if (c.exact)
            QCOMPARE(entry.text, QString::fromLatin1(c.entry) + "\r\n");
        else
            QVERIFY2(entry.text.contains(QLatin1String(c.entry)) && entry.text.endsWith("\r\n"),
                     qPrintable(entry.text));
        QVERIFY(!f.pane(slot).contains("Reconnecting"));

        const int seenBefore = faulted.connectionsSeen();
        const qsizetype mark = f.pane(slot).size();
        f.nextTick(slot);
        QVERIFY(f.pane(slot).endsWith(kStamp + "INFO: Reconnecting...\r\n"));
        QCOMPARE(f.pane(slot).count("Reconnecting"), 1);
        if (c.again) {
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return f.s(slot).socket().State() == Socket::kClosed &&
                                    f.pane(slot).mid(mark).contains(QLatin1String(c.again));
                         },
                         kFaultWaitMs),
                     qPrintable(f.pane(slot)));
            QCOMPARE(lastRun(f.panes, slot).colour, ChatColour::kRed);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return faulted.connectionsSeen() > seenBefore; }, kWaitMs));
        }
        QCOMPARE(f.pane(slot).count("Reconnecting"), 1);

        // The other slot: the same one connection, still logged in, and nothing new
        // in its pane but what the faulted slot's server sent to be shown in both.
        // A drop that must not come has no state to wait for.
        QTest::qWait(100);
        QCOMPARE(f.s(other).socket().State(), Socket::kConnected);
        QCOMPARE(otherServer.connections, 1);
        QCOMPARE(otherServer.disconnections, 0);
        QCOMPARE(otherServer.server.loggedInNames(), QByteArrayList{kNames[other]});
        QVERIFY(f.pane(other).startsWith(otherBefore));
        QString added = f.pane(other).mid(otherBefore.size());
        added.remove(welcome(kNames[slot]));
        added.remove(kStamp + "The server will shut down in 3 seconds. Please log off.\r\n");
        QCOMPARE(added, QString());

        // Whole histories: neither pane has emptied itself under the length rule.
        for (BotSlot i : kBotSlots) {
            QCOMPARE(f.panes.pane(i).emptiedCount(), quint64(0));
            const QString leak = m_secrets.leakIn(f.pane(i), QStringLiteral("pane %1").arg(i + 1));
            QVERIFY2(leak.isEmpty(), qPrintable(leak));
        }
    }

private:
    RunSecrets m_secrets;
    QByteArray m_passwords[kBotCount];
    QByteArray m_serverPassword;
    std::unique_ptr<OutputCapture> m_capture;
};

int main(int argc, char* argv[])
{
    // Before the application object and its threads.
    NetworkNamespace::enter();
    QCoreApplication app(argc, argv);
    TestFaultMatrix test;
    return SkippedCases::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_faultmatrix.moc"
