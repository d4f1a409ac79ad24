// Desktop notifications over a private session bus to a fake notification server: what a
// Notify call carries (the program's name, the desktop entry, a body escaped for markup, the
// summary as it is), replaces_id for an update in place (also when the update comes before
// the server answered), no call while no server owns the name and calls once one does, the
// accounts' notices from their states, and a one-off notice.
#include "PrivateBus.h"
#include "desktop/AccountNotices.h"
#include "desktop/DesktopNotifications.h"

#include "bots/AccountState.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using Server = DesktopNotifications::Server;

namespace {
// 2023-11-14 22:13:20 UTC at the hand clock's 0.
constexpr qint64 kWallAtZeroMs = 1700000000000;
} // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT
private slots:
    void notifyCarriesTheProgramAndEscapedText()
    {
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());
        DesktopNotifications notifications(bus.connection());
        QSignalSpy answered(&notifications, &DesktopNotifications::answered);

        notifications.show(1, false, QStringLiteral("Idler<One> & co: login refused"),
                           QStringLiteral("The server said: <a href=\"http://e.test/\">Login</a> & \"failed\""));
        QVERIFY(bus.waitForCalls(1));
        const QJsonObject call = bus.calls().at(0);
        QCOMPARE(call.value("app_name").toString(), QStringLiteral("VeXaLoNe"));
        QCOMPARE(call.value("app_icon").toString(), QStringLiteral("vexalone"));
        QCOMPARE(call.value("replaces_id").toInt(), 0);
        QCOMPARE(call.value("summary").toString(), QStringLiteral("Idler<One> & co: login refused"));
        QCOMPARE(call.value("body").toString(),
                 QStringLiteral("The server said: &lt;a href=\"http://e.test/\"&gt;Login&lt;/a&gt; &amp; \"failed\""));
        QCOMPARE(call.value("hints").toObject().value("desktop-entry").toString(),
                 QStringLiteral("io.github.vexalone.VeXaLoNe"));
        QVERIFY(call.value("actions").toArray().isEmpty());
        QCOMPARE(call.value("expire_timeout").toInt(), -1);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(1).toBool(), true);
        QCOMPARE(notifications.server(), Server::kPresent);
    }

    // An update replaces its key's notice shown last, also when it is asked for before the
    // server has answered with that notice's id; a new notice or another key's starts anew.
    // (Before the first answer about the server, notices of one key wait as one.)
    void updatesReplaceTheirKeysNotice()
    {
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());
        DesktopNotifications notifications(bus.connection());
        QTRY_COMPARE(notifications.server(), Server::kPresent);

        notifications.show(0, false, QStringLiteral("a"), QStringLiteral("first of key 0"));
        notifications.show(0, true, QStringLiteral("a"), QStringLiteral("at once after it"));
        notifications.show(1, true, QStringLiteral("b"), QStringLiteral("key 1 has shown nothing"));
        QVERIFY(bus.waitForCalls(3));
        notifications.show(0, true, QStringLiteral("a"), QStringLiteral("later"));
        QVERIFY(bus.waitForCalls(4));
        notifications.show(0, false, QStringLiteral("a"), QStringLiteral("a notice of its own"));
        QVERIFY(bus.waitForCalls(5));

        QHash<QString, QJsonObject> byBody;
        for (const QJsonObject& call : bus.calls())
            byBody.insert(call.value("body").toString(), call);
        const int first = byBody.value("first of key 0").value("id").toInt();
        QCOMPARE(byBody.value("first of key 0").value("replaces_id").toInt(), 0);
        QCOMPARE(byBody.value("at once after it").value("replaces_id").toInt(), first);
        QCOMPARE(byBody.value("key 1 has shown nothing").value("replaces_id").toInt(), 0);
        QCOMPARE(byBody.value("later").value("replaces_id").toInt(), first);
        QCOMPARE(byBody.value("a notice of its own").value("replaces_id").toInt(), 0);
        QVERIFY(byBody.value("a notice of its own").value("id").toInt() != first);
    }

    // No server: no call, and the notice is dropped, not kept for later. A server that
    // comes later gets the notices from then on.
    void nothingWithoutAServer()
    {
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        DesktopNotifications notifications(bus.connection());
        QSignalSpy answered(&notifications, &DesktopNotifications::answered);
        notifications.show(0, false, QStringLiteral("dropped"), QStringLiteral("no server"));
        QTRY_COMPARE(notifications.server(), Server::kAbsent);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(1).toBool(), false);

        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());
        QTRY_COMPARE(notifications.server(), Server::kPresent);
        notifications.show(0, false, QStringLiteral("shown"), QStringLiteral("a server now"));
        QVERIFY(bus.waitForCalls(1));
        QTRY_COMPARE(answered.count(), 2);
        QCOMPARE(bus.calls().size(), 1);
        QCOMPARE(bus.calls().at(0).value("summary").toString(), QStringLiteral("shown"));

        bus.stopServer();
        QTRY_COMPARE(notifications.server(), Server::kAbsent);
    }

    // From the accounts' states: a refused login at once, back in the channel in place of
    // it, then 2 minutes out as a notice of its own.
    void accountNoticesFollowTheStates()
    {
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());
        DesktopNotifications notifications(bus.connection());
        QTRY_COMPARE(notifications.server(), Server::kPresent);

        qint64 nowMs = 0;
        AccountState one;
        AccountState two;
        for (AccountState* state : {&one, &two})
            state->setClocks([&nowMs] { return nowMs; }, [&nowMs] { return kWallAtZeroMs + nowMs; });
        AccountNotices notices(
            {{[] { return QByteArray("IdlerOne"); }, &one}, {[] { return QByteArray("IdlerTwo"); }, &two}},
            notifications);
        notices.setWallClock([&nowMs] { return kWallAtZeroMs + nowMs; });

        one.attemptStarted();
        two.attemptStarted();
        nowMs = 1000;
        two.loginConfirmed();
        one.loginRefused("The server did not confirm the login: \"<b>Login failed.</b>\"");
        QVERIFY(bus.waitForCalls(1));
        QCOMPARE(bus.calls().at(0).value("summary").toString(), QStringLiteral("IdlerOne: login refused"));
        QCOMPARE(bus.calls().at(0).value("body").toString(),
                 QStringLiteral("The server did not confirm the login: \"&lt;b&gt;Login failed.&lt;/b&gt;\""));

        nowMs = 5000;
        one.attemptStarted();
        nowMs = 6000;
        one.loginConfirmed();
        QVERIFY(bus.waitForCalls(2));
        QCOMPARE(bus.calls().at(1).value("summary").toString(), QStringLiteral("IdlerOne is back in its channel"));
        QCOMPARE(bus.calls().at(1).value("body").toString(), QStringLiteral("Out of it from 22:13:20 to 22:13:26."));
        QCOMPARE(bus.calls().at(1).value("replaces_id").toInt(), bus.calls().at(0).value("id").toInt());

        nowMs = 10000;
        two.connectionEnded("Server Closed!");
        nowMs = 129999;
        notices.recheck();
        nowMs = 130000;
        notices.recheck();
        QVERIFY(bus.waitForCalls(3));
        QCOMPARE(bus.calls().at(2).value("summary").toString(), QStringLiteral("IdlerTwo is out of its channel"));
        QCOMPARE(bus.calls().at(2).value("body").toString(), QStringLiteral("Since 22:13:30.\nServer Closed!"));
        QCOMPARE(bus.calls().at(2).value("replaces_id").toInt(), 0);
        // Stopped by the user: the outage ends without a word.
        two.stopped();
        nowMs = 400000;
        notices.recheck();
        one.connectionEnded("x");
        nowMs = 600000;
        notices.recheck();
        QVERIFY(bus.waitForCalls(4));
        QCOMPARE(bus.calls().at(3).value("summary").toString(), QStringLiteral("IdlerOne is out of its channel"));
        QCOMPARE(bus.calls().size(), 4);
    }

    void showOnce_data()
    {
        QTest::addColumn<bool>("withServer");
        QTest::newRow("a server") << true;
        QTest::newRow("no server") << false;
    }
    void showOnce()
    {
        QFETCH(bool, withServer);
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        if (withServer) {
            const QByteArray serverError = bus.startServer();
            QVERIFY2(serverError.isEmpty(), serverError.constData());
        }
        int doneCalls = 0;
        bool shown = false;
        QObject context;
        DesktopNotifications::showOnce(
            QStringLiteral("VeXaLoNe"), QStringLiteral("The accounts are kept by a copy without a window (PID 1234)."),
            &context,
            [&](bool result) {
                ++doneCalls;
                shown = result;
            },
            DesktopNotifications::kOnceTimeoutMs, bus.connection());
        QTRY_COMPARE(doneCalls, 1);
        QCOMPARE(shown, withServer);
        if (withServer) {
            QVERIFY(bus.waitForCalls(1));
            QCOMPARE(bus.calls().at(0).value("body").toString(),
                     QStringLiteral("The accounts are kept by a copy without a window (PID 1234)."));
        }
        // Called once, also when the time-out passes afterwards.
        QTest::qWait(DesktopNotifications::kOnceTimeoutMs + 200);
        QCOMPARE(doneCalls, 1);
    }
};

int main(int argc, char* argv[])
{
    // The notices write local times; the expected ones are UTC.
    qputenv("TZ", "UTC");
    ::tzset();
    QCoreApplication app(argc, argv);
    TestDesktopNotifications test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktopnotifications.moc"
