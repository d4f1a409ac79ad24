// What the service manager hears from the program, in process, over a fake notify socket
// (a file and an abstract name): READY=1 with the status, a STATUS= line once per change
// of an account's state, the watchdog's period from WATCHDOG_USEC and WATCHDOG_PID and
// its pings at that rate, STOPPING=1, and not a byte without NOTIFY_SOCKET.
#include "FakeNotifySocket.h"
#include "service/ServiceNotifier.h"

#include "bots/AccountState.h"

#include <QElapsedTimer>
#include <QTest>

#include <ctime>

#include <unistd.h>

Q_DECLARE_METATYPE(FakeNotifySocket::Kind)

namespace {
// 2023-11-14 22:13:20 UTC at the hand clock's 0.
constexpr qint64 kWallAtZeroMs = 1700000000000;

struct Accounts {
    Accounts()
    {
        for (AccountState* state : {&one, &two})
            state->setClocks([this] { return nowMs; }, [this] { return kWallAtZeroMs + nowMs; });
    }
    QList<ServiceNotifier::Account> list()
    {
        return {{[this] { return name1; }, &one}, {[this] { return name2; }, &two}};
    }
    qint64 nowMs = 0;
    QByteArray name1 = "IdlerOne";
    QByteArray name2 = "IdlerTwo";
    AccountState one;
    AccountState two;
};

void setEnvironment(const char* name, const QByteArray& value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}
} // namespace

class TestServiceNotifier : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            qunsetenv(name);
    }

    void readyThenOneStatusPerChange_data()
    {
        QTest::addColumn<FakeNotifySocket::Kind>("kind");
        QTest::newRow("socket file") << FakeNotifySocket::Kind::kFile;
        QTest::newRow("abstract name") << FakeNotifySocket::Kind::kAbstract;
    }
    void readyThenOneStatusPerChange()
    {
        QFETCH(FakeNotifySocket::Kind, kind);
        FakeNotifySocket manager(kind);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        qputenv("NOTIFY_SOCKET", manager.name);
        Accounts accounts;
        accounts.one.attemptStarted();
        accounts.two.attemptStarted();
        accounts.nowMs = 3000;
        accounts.one.loginConfirmed();

        ServiceNotifier notifier(accounts.list());
        QVERIFY(notifier.isActive());
        QCOMPARE(notifier.watchdogPeriodMs(), 0);
        notifier.sessionsStarted();
        QVERIFY(manager.waitFor([&] { return manager.messages().size() == 1; }));
        QCOMPARE(manager.messages().at(0), QByteArray("READY=1\nSTATUS=IdlerOne: in its channel since 22:13:23; "
                                                      "IdlerTwo: logging in since 22:13:20"));

        accounts.nowMs = 65000;
        accounts.two.loginConfirmed();
        QVERIFY(manager.waitFor([&] { return manager.messages().size() == 2; }));
        QCOMPARE(manager.messages().at(1), QByteArray("STATUS=IdlerOne: in its channel since 22:13:23; "
                                                      "IdlerTwo: in its channel since 22:14:25"));

        // A server error changes no state: nothing is sent for it. The renamed account
        // (Config.ini re-read) shows under its new name at the next change.
        accounts.two.serverError("Flood detected.");
        accounts.name1 = "IdlerUno";
        accounts.nowMs = 70000;
        accounts.one.connectionEnded("Server Closed!");
        QVERIFY(manager.waitFor([&] { return manager.messages().size() == 3; }));
        QCOMPARE(manager.messages().at(2), QByteArray("STATUS=IdlerUno: waiting to reconnect since 22:14:30 "
                                                      "(Server Closed!); IdlerTwo: in its channel since 22:14:25"));

        notifier.stopping();
        QVERIFY(manager.waitFor([&] { return manager.messages().size() == 4; }));
        QCOMPARE(manager.messages().at(3), QByteArray("STOPPING=1"));
    }

    // Without NOTIFY_SOCKET not a datagram goes out. The socket's messages arrive in the
    // order sent, so had the first notifier sent anything, it would come before STOPPING=1.
    void nothingWithoutANotifySocket()
    {
        FakeNotifySocket manager(FakeNotifySocket::Kind::kAbstract);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        qputenv("WATCHDOG_USEC", "2000");
        Accounts accounts;
        {
            ServiceNotifier quiet(accounts.list());
            QVERIFY(!quiet.isActive());
            QCOMPARE(quiet.watchdogPeriodMs(), 0);
            quiet.sessionsStarted();
            accounts.one.attemptStarted();
            quiet.stopping();
        }
        qputenv("NOTIFY_SOCKET", manager.name);
        qunsetenv("WATCHDOG_USEC");
        ServiceNotifier(accounts.list()).stopping();
        QVERIFY(manager.waitFor([&] { return !manager.messages().isEmpty(); }));
        QCOMPARE(manager.messages().constFirst(), QByteArray("STOPPING=1"));
    }

    void watchdogPeriodIsHalfTheAskedInterval_data()
    {
        QTest::addColumn<QByteArray>("usec");
        QTest::addColumn<QByteArray>("pid"); // "self" for this process
        QTest::addColumn<int>("periodMs");
        QTest::newRow("30 s for this process") << QByteArray("30000000") << QByteArray("self") << 15000;
        QTest::newRow("30 s, no PID given") << QByteArray("30000000") << QByteArray() << 15000;
        QTest::newRow("1 s") << QByteArray("1000000") << QByteArray("self") << 500;
        QTest::newRow("a watchdog of another process") << QByteArray("30000000") << QByteArray("1") << 0;
        QTest::newRow("none asked") << QByteArray() << QByteArray("self") << 0;
        QTest::newRow("zero") << QByteArray("0") << QByteArray("self") << 0;
        QTest::newRow("not a number") << QByteArray("30s") << QByteArray("self") << 0;
    }
    void watchdogPeriodIsHalfTheAskedInterval()
    {
        QFETCH(QByteArray, usec);
        QFETCH(QByteArray, pid);
        QFETCH(int, periodMs);
        FakeNotifySocket manager(FakeNotifySocket::Kind::kAbstract);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        qputenv("NOTIFY_SOCKET", manager.name);
        setEnvironment("WATCHDOG_USEC", usec);
        setEnvironment("WATCHDOG_PID", pid == "self" ? QByteArray::number(::getpid()) : pid);
        Accounts accounts;
        QCOMPARE(ServiceNotifier(accounts.list()).watchdogPeriodMs(), periodMs);
    }

    // Asked for 1 s, it pings every 500 ms: never a burst, and always within the interval
    // on average, from the event loop with nothing else to do.
    void watchdogPingsAtTheAskedRate()
    {
        constexpr qint64 kAskedIntervalMs = 1000;
        constexpr int kPings = 4;
        FakeNotifySocket manager(FakeNotifySocket::Kind::kFile);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        QElapsedTimer clock;
        clock.start();
        manager.clockMs = [&clock] { return clock.elapsed(); };
        qputenv("NOTIFY_SOCKET", manager.name);
        qputenv("WATCHDOG_USEC", "1000000");
        qputenv("WATCHDOG_PID", QByteArray::number(::getpid()));
        Accounts accounts;
        ServiceNotifier notifier(accounts.list());
        QVERIFY(manager.waitFor([&] { return manager.countOf("WATCHDOG=1") >= kPings; }, 10 * kAskedIntervalMs));
        QCOMPARE(manager.countOf("WATCHDOG=1"), manager.messages().size());
        const QList<qint64>& at = manager.receivedAtMs;
        for (int i = 1; i < kPings; ++i)
            QVERIFY2(at[i] - at[i - 1] >= 400,
                     qPrintable(QStringLiteral("ping %1 after %2 ms").arg(i).arg(at[i] - at[i - 1])));
        const qint64 meanGapMs = (at[kPings - 1] - at[0]) / (kPings - 1);
        QVERIFY2(meanGapMs < kAskedIntervalMs, qPrintable(QString::number(meanGapMs)));
        QVERIFY2(at[0] >= 400, qPrintable(QString::number(at[0])));
    }
};

int main(int argc, char* argv[])
{
    // The status writes local times; the expected ones are UTC.
    qputenv("TZ", "UTC");
    ::tzset();
    QCoreApplication app(argc, argv);
    TestServiceNotifier test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_servicenotifier.moc"
