// The real program under a fake service manager: a notify socket of the test's (a file or
// an abstract name) in NOTIFY_SOCKET, the local chat server for its accounts. In both
// modes it says READY=1 once its sessions have started, a STATUS= line whenever an
// account's state changes (the server closing one account's connection shows it waiting,
// then back in its channel), WATCHDOG=1 pings when WATCHDOG_USEC and WATCHDOG_PID ask for
// them, and STOPPING=1 on SIGTERM.
#include "FakeNotifySocket.h"
#include "ProgramSandbox.h"

#include <QTest>

using namespace ProgramSandbox;

Q_DECLARE_METATYPE(FakeNotifySocket::Kind)

namespace {
constexpr int kTestProgramOctet = 71;

bool anyContains(const QList<QByteArray>& lines, const QByteArray& part)
{
    for (const QByteArray& line : lines)
        if (line.contains(part))
            return true;
    return false;
}
} // namespace

class TestServiceNotifyProgram : public QObject {
    Q_OBJECT
private slots:
    void readyStatusAndStopping_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<FakeNotifySocket::Kind>("kind");
        QTest::newRow("headless, socket file") << false << FakeNotifySocket::Kind::kFile;
        QTest::newRow("headless, abstract name") << false << FakeNotifySocket::Kind::kAbstract;
        QTest::newRow("window, abstract name") << true << FakeNotifySocket::Kind::kAbstract;
    }
    void readyStatusAndStopping()
    {
        QFETCH(bool, window);
        QFETCH(FakeNotifySocket::Kind, kind);
        FakeNotifySocket manager(kind);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        box.environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(manager.name));
        QStringList arguments = headlessWith(config);
        if (window) {
            box.withoutDisplayForTheWindow();
            arguments.removeFirst();
        }
        auto process = box.start(arguments);
        QVERIFY(process->waitForStarted(kWaitMs));

        QVERIFY2(manager.waitFor([&] { return !manager.messages().isEmpty(); }), "nothing from the program");
        QVERIFY2(manager.messages().constFirst().startsWith("READY=1\nSTATUS=Alpha: "),
                 manager.messages().constFirst().constData());
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());
        QVERIFY2(manager.waitFor([&] {
            return anyContains(manager.linesStartingWith("STATUS="), "Alpha: in its channel since ") &&
                   manager.linesStartingWith("STATUS=").constLast().contains("; Beta: in its channel since ");
        }),
                 manager.linesStartingWith("STATUS=").join('\n').constData());

        const int before = int(manager.messages().size());
        server.process.command("close Beta");
        QVERIFY2(manager.waitFor([&] {
            return anyContains(manager.linesStartingWith("STATUS=").mid(before - 1),
                               "; Beta: waiting to reconnect since ");
        }),
                 manager.linesStartingWith("STATUS=").join('\n').constData());
        QVERIFY(server.process.waitForCount("JOIN Beta Lounge B", 2, kWaitMs));
        QVERIFY2(
            manager.waitFor([&] { return manager.messages().constLast().contains("; Beta: in its channel since "); }),
            manager.messages().constLast().constData());

        QVERIFY(endsWithStatus0OnSigterm(*process));
        QVERIFY2(manager.waitFor([&] { return manager.messages().constLast() == "STOPPING=1"; }),
                 manager.messages().constLast().constData());
        QCOMPARE(manager.countOf("READY=1"), 0); // READY=1 came once, with the first status
        QCOMPARE(manager.linesStartingWith("READY=1").size(), 1);
        QCOMPARE(manager.countOf("WATCHDOG=1"), 0);
    }

    // systemd passes the main process's PID; the shell's exec keeps its own for the program.
    void watchdogPings()
    {
        FakeNotifySocket manager(FakeNotifySocket::Kind::kAbstract);
        QVERIFY2(manager.error.isEmpty(), manager.error.constData());
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        box.environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(manager.name));
        box.environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
        auto process = box.start(QStringList{QStringLiteral("-c"), QStringLiteral("WATCHDOG_PID=$$ exec \"$0\" \"$@\""),
                                             QStringLiteral(VEXALONE_EXE)} +
                                     headlessWith(config),
                                 QStringLiteral("/bin/sh"));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(manager.waitFor([&] { return manager.countOf("WATCHDOG=1") >= 5; }),
                 manager.messages().join('|').constData());
        QVERIFY(manager.messages().constFirst().startsWith("READY=1\n"));
        QVERIFY(endsWithStatus0OnSigterm(*process));
    }
};

QTEST_GUILESS_MAIN(TestServiceNotifyProgram)
#include "tst_servicenotify_program.moc"
