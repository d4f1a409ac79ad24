// The real program's window (offscreen) on a private session bus with a fake notification
// server: an account whose login the server refuses gets a notice naming it at once, from
// "VeXaLoNe" with the desktop entry's name; with --no-notify no call is made, however
// often the login is refused. A second start beside a copy without a window says so in a
// notice too.
#include "PrivateBus.h"
#include "ProgramSandbox.h"

#include <QTest>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 72;
} // namespace

class TestDesktopNotifyProgram : public QObject {
    Q_OBJECT
private slots:
    void refusedLogin_data()
    {
        QTest::addColumn<bool>("noNotify");
        QTest::newRow("notices") << false;
        QTest::newRow("--no-notify") << true;
    }
    void refusedLogin()
    {
        QFETCH(bool, noNotify);
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());

        Sandbox box;
        ChatServerProcess chat{QStringLiteral(CHATSERVER_EXE)};
        const QString address = privateLoopbackAddress(kTestProgramOctet).toString();
        // Alpha's password in Config.ini is pw-alpha: the server refuses it.
        const QString chatError = chat.start(address, {{"Alpha", "another"}, {"Beta", "pw-beta"}});
        QVERIFY2(chatError.isEmpty(), qPrintable(chatError));
        const QString config = box.writeConfig(address);
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        box.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        QStringList arguments{QStringLiteral("--config"), config};
        if (noNotify)
            arguments << QStringLiteral("--no-notify");
        auto process = box.start(arguments);
        QVERIFY(process->waitForStarted(kWaitMs));

        if (noNotify) {
            // A notice goes out at the refusal; after the second one there would be one.
            const QString log = QStringLiteral("alpha@") + address + QStringLiteral(".log");
            QVERIFY2(QTest::qWaitFor([&] { return box.log(log).count("did not confirm the login") >= 2; }, kWaitMs),
                     box.log(log).constData());
            QVERIFY(chat.waitForCount("JOIN Beta Lounge B", 1));
            QVERIFY(endsWithStatus0OnSigterm(*process));
            QCOMPARE(bus.calls().size(), 0);
            return;
        }
        QVERIFY2(bus.waitForCalls(1), process->readAllStandardError().constData());
        const QJsonObject call = bus.calls().at(0);
        QCOMPARE(call.value("app_name").toString(), QStringLiteral("VeXaLoNe"));
        QCOMPARE(call.value("summary").toString(), QStringLiteral("Alpha: login refused"));
        QVERIFY2(call.value("body").toString().startsWith(QStringLiteral("The server did not confirm the login")),
                 qPrintable(call.value("body").toString()));
        QCOMPARE(call.value("hints").toObject().value("desktop-entry").toString(),
                 QStringLiteral("io.github.vexalone.VeXaLoNe"));
        QVERIFY(endsWithStatus0OnSigterm(*process));
        // Refused again and again, the outage keeps its one notice (updated only when its text changes).
        for (const QJsonObject& later : bus.calls().mid(1))
            QCOMPARE(later.value("replaces_id").toInt(), call.value("id").toInt());
    }

    // A second start whose accounts a copy without a window keeps: the line on standard
    // error, and a notice, since a start from a menu has no terminal to show it on.
    void secondStartBesideAWindowlessCopy_data()
    {
        QTest::addColumn<QByteArray>("account1");
        QTest::addColumn<QByteArray>("account2");
        QTest::addColumn<bool>("noNotify");
        QTest::addColumn<QString>("accountsShown"); // in the notice's body, as the server reads it
        QTest::newRow("a notice") << QByteArray("Alpha") << QByteArray("Beta") << false
                                  << QStringLiteral("Alpha and Beta");
        // The body may be markup to the server: each character the account names have is
        // escaped once, so that they are shown as written.
        QTest::newRow("names that look like markup") << QByteArray("Tom&Jerry") << QByteArray("<b>Two</b>") << false
                                                     << QStringLiteral("Tom&amp;Jerry and &lt;b&gt;Two&lt;/b&gt;");
        QTest::newRow("--no-notify") << QByteArray("Alpha") << QByteArray("Beta") << true << QString();
    }
    void secondStartBesideAWindowlessCopy()
    {
        QFETCH(QByteArray, account1);
        QFETCH(QByteArray, account2);
        QFETCH(bool, noNotify);
        QFETCH(QString, accountsShown);
        PrivateBus bus;
        QVERIFY2(bus.error.isEmpty(), bus.error.constData());
        const QByteArray serverError = bus.startServer();
        QVERIFY2(serverError.isEmpty(), serverError.constData());

        Sandbox box;
        ChatServerProcess chat{QStringLiteral(CHATSERVER_EXE)};
        const QString address = privateLoopbackAddress(kTestProgramOctet).toString();
        const QString chatError =
            chat.start(address, {{account1, "pw-" + account1.toLower()}, {account2, "pw-" + account2.toLower()}});
        QVERIFY2(chatError.isEmpty(), qPrintable(chatError));
        const QString config = box.writeConfig(address, QStringLiteral("Config.ini"), account1, account2);
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        box.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        auto holder = box.start({QStringLiteral("--headless"), QStringLiteral("--config"), config});
        QVERIFY(chat.waitForCount("JOIN " + account1 + " Lounge A", 1));
        QVERIFY(chat.waitForCount("JOIN " + account2 + " Lounge B", 1));

        QStringList arguments{QStringLiteral("--config"), config};
        if (noNotify)
            arguments << QStringLiteral("--no-notify");
        auto second = box.start(arguments);
        QVERIFY(second->waitForFinished(kWaitMs));
        const QByteArray pid = QByteArray::number(holder->processId());
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(second->readAllStandardError(), "vexalone: " + account1 + " and " + account2 +
                                                     " are kept logged in by a copy without a window (PID " + pid +
                                                     ").\n");
        if (noNotify) {
            QCOMPARE(bus.calls().size(), 0);
        } else {
            QVERIFY(bus.waitForCalls(1));
            const QJsonObject call = bus.calls().at(0);
            QCOMPARE(call.value("summary").toString(), QStringLiteral("VeXaLoNe"));
            QCOMPARE(call.value("body").toString(), accountsShown +
                                                        " are kept logged in by a copy without a window (PID " +
                                                        QString::fromLatin1(pid) + ").");
        }
        QVERIFY(endsWithStatus0OnSigterm(*holder));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifyProgram)
#include "tst_desktopnotify_program.moc"
