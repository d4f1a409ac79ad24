// What signals do to the real program, each run a process of its own with no display
// (the window drawn offscreen): SIGHUP re-reads Config.ini in both modes and logs in
// again only the account whose settings changed; SIGTERM ends the headless mode within
// a second while nobody reads its standard output, the sessions having gone on all the
// while, and while a name look-up waits for a name server that never answers; and
// SIGTERM or SIGINT ends a second copy whose message box is up (shown when the copy that
// keeps the accounts does not answer on its status socket).
#include "ProgramSandbox.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 91;
// The program is to end within 1 s of the signal. The bound is doubled for a loaded
// machine, and raised to six seconds under the sanitizers, whose exit checks for leaks.
#ifdef VEX_SANITIZED
constexpr int kLoadScale = 6;
#else
constexpr int kLoadScale = 2;
#endif
constexpr int kEndBoundMs = 1000 * kLoadScale;

// Signals the process and waits for its end; the milliseconds it took, -1 when it did
// not end within the wait.
qint64 msToEndAfter(QProcess& process, int signalNumber)
{
    QElapsedTimer clock;
    clock.start();
    if (::kill(pid_t(process.processId()), signalNumber) != 0 || !process.waitForFinished(kWaitMs))
        return -1;
    return clock.elapsed();
}

} // namespace

class TestProgramSignals : public QObject {
    Q_OBJECT
private slots:
    // Bot 2 becomes another account: it is logged out and the new one logged in, while
    // bot 1 stays on its first connection; the program runs on.
    void sighupReconnectsOnlyTheChangedAccount_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("headless") << false;
        QTest::newRow("window") << true;
    }
    void sighupReconnectsOnlyTheChangedAccount()
    {
        QFETCH(bool, window);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        if (window)
            box.withoutDisplayForTheWindow();
        auto process = box.start(window ? QStringList{QStringLiteral("--config"), config} : headlessWith(config));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());

        box.writeConfig(server.address, QStringLiteral("Config.ini"), "Alpha", "Gamma");
        QVERIFY(box.ok);
        // Now open to others: the notice about it comes with the re-read.
        QVERIFY(
            QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString at = QLatin1Char('@') + server.address + QStringLiteral(".log");
        QVERIFY(!box.log("alpha" + at).contains("Other users can open"));
        QCOMPARE(::kill(pid_t(process->processId()), SIGHUP), 0);
        QVERIFY2(server.process.waitForCount("JOIN Gamma Lounge B", 1, kWaitMs),
                 server.process.standardOutput().constData());
        QCOMPARE(server.process.count("DISCONNECT Beta"), 1);
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
        QCOMPARE(server.process.count("DISCONNECT Alpha"), 0);
        QCOMPARE(process->state(), QProcess::Running);

        const QByteArray kept = box.log("alpha" + at);
        QVERIFY2(kept.contains(" INFO: Config.ini re-read: no change\n"), kept.constData());
        QVERIFY2(kept.contains(" Other users can open " + QFile::encodeName(config) + " (mode 0644)"),
                 kept.constData());
        QVERIFY(!kept.contains("new settings"));
        // The new account's entries go to a log of its own from the re-read on.
        const QByteArray changed = box.log("gamma" + at);
        QVERIFY2(changed.contains(" INFO: Config.ini re-read: new settings, reconnecting...\n") &&
                     changed.contains(" INFO: In Home\n"),
                 changed.constData());
        QVERIFY(!box.log("beta" + at).contains("re-read"));
        if (!window) {
            const QByteArray out = process->readAllStandardOutput();
            QVERIFY2(out.contains(" bot1 INFO: Config.ini re-read: no change\n") &&
                         out.contains(" bot2 INFO: Config.ini re-read: new settings, reconnecting...\n"),
                     out.constData());
        }
        QVERIFY(endsWithStatus0OnSigterm(*process));
        QVERIFY(server.process.waitForCount("DISCONNECT Alpha", 1));
        QVERIFY(server.process.waitForCount("DISCONNECT Gamma", 1));
    }

    // Bot 2 becomes an account that another copy keeps logged in: it stays logged out,
    // says why, writes nothing into that copy's log and keeps its old account's lock; bot 1
    // stays on.
    void sighupToAnAccountHeldElsewhereLeavesItDown()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        const QString other = box.writeConfig(server.address, QStringLiteral("other.ini"), "Gamma", "Delta");
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(config));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());
        auto holder = box.start(headlessWith(other));
        QVERIFY(holder->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(1, "Gamma", "Delta"), server.process.standardOutput().constData());

        box.writeConfig(server.address, QStringLiteral("Config.ini"), "Alpha", "Gamma");
        QVERIFY(box.ok);
        QCOMPARE(::kill(pid_t(process->processId()), SIGHUP), 0);
        const QByteArray refused = " bot2 Gamma on " + server.address.toLatin1() +
                                   " is kept logged in by another copy of vexalone (PID " +
                                   QByteArray::number(holder->processId()) + "); this account stays logged out.\n";
        QByteArray out;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         out += process->readAllStandardOutput();
                         return out.contains(refused);
                     },
                     kWaitMs),
                 out.constData());
        QVERIFY(server.process.waitForCount("DISCONNECT Beta", 1));
        const QString at = QLatin1Char('@') + server.address + QStringLiteral(".log");
        QVERIFY(box.log("beta" + at).contains("this account stays logged out"));
        QVERIFY(!box.log("gamma" + at).contains("stays logged out"));
        // Bot 2 keeps its old account, which Connect logs in again: no other copy may.
        const QString third = box.writeConfig(server.address, QStringLiteral("third.ini"), "Beta", "Beta");
        QVERIFY(box.ok);
        auto refusedCopy = box.start(headlessWith(third));
        QVERIFY(refusedCopy->waitForFinished(kWaitMs));
        QCOMPARE(refusedCopy->exitCode(), 1);
        const QByteArray err = refusedCopy->readAllStandardError();
        QVERIFY2(err.contains("(PID " + QByteArray::number(process->processId()) + ")"), err.constData());
        QCOMPARE(process->state(), QProcess::Running);
        QVERIFY(endsWithStatus0OnSigterm(*process));
        QVERIFY(endsWithStatus0OnSigterm(*holder));
        QCOMPARE(server.process.count("LOGIN Gamma"), 1);
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
    }

    // A Config.ini that cannot be read at the time of the signal changes nothing: one
    // notice says so, and both accounts stay on their connections.
    void sighupWithAnUnreadableConfigChangesNothing()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(config));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());

        QVERIFY(QFile::remove(config) && QDir().mkdir(config));
        QCOMPARE(::kill(pid_t(process->processId()), SIGHUP), 0);
        const QByteArray notice = " vexalone Config.ini was not re-read: cannot read " + QFile::encodeName(config) +
                                  ": it is not a file; both accounts keep their settings.\n";
        QByteArray out;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         out += process->readAllStandardOutput();
                         return out.contains(notice);
                     },
                     kWaitMs),
                 out.constData());
        QVERIFY(!out.contains("INFO: Config.ini re-read"));
        QCOMPARE(server.process.count("DISCONNECT Alpha"), 0);
        QCOMPARE(server.process.count("DISCONNECT Beta"), 0);
        QVERIFY(endsWithStatus0OnSigterm(*process));
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
        QCOMPARE(server.process.count("LOGIN Beta"), 1);
    }

    // Standard output is a pipe that nobody reads, filled far past its 64 KiB and the
    // program's 1 MiB by server messages (two lines each): the sessions go on (the log
    // gets every message, and an account closed by the server logs in again), and SIGTERM
    // still ends the program at once.
    void stalledStandardOutputHoldsNothingUp()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        int stdoutPipe[2] = {-1, -1};
        QVERIFY(::pipe2(stdoutPipe, O_CLOEXEC) == 0);
        QProcess process;
        box.prepare(process, headlessWith(config));
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        const int writeEnd = stdoutPipe[1];
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        process.start();
        ::close(stdoutPipe[1]);
        const auto closeReadEnd = qScopeGuard([&] { ::close(stdoutPipe[0]); });
        QVERIFY(process.waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());

        constexpr int kMessages = 4000; // about 1.7 MB of standard output
        const QByteArray filler(200, 'x');
        for (int i = 0; i < kMessages; ++i)
            server.process.command("send Alpha 1019 ERROR \"flood " + QByteArray::number(i) + ' ' + filler + '"');
        server.process.command("send Alpha 1019 ERROR \"flood end\"");
        const QString alphaLog = "alpha@" + server.address + ".log";
        QVERIFY2(QTest::qWaitFor([&] { return box.log(alphaLog).contains(" flood end\n"); }, 4 * kWaitMs),
                 process.readAllStandardError().constData());
        int unread = 0;
        QVERIFY(::ioctl(stdoutPipe[0], FIONREAD, &unread) == 0);
        QVERIFY2(unread >= 60000, QByteArray::number(unread).constData());

        server.process.command("close Beta");
        QVERIFY(server.process.waitForCount("LOGIN Beta", 2, kWaitMs));
        QCOMPARE(process.state(), QProcess::Running);

        const qint64 endMs = msToEndAfter(process, SIGTERM);
        qInfo("ended %lld ms after SIGTERM, standard output stalled", endMs);
        QVERIFY2(endMs >= 0 && endMs <= kEndBoundMs, QByteArray::number(endMs).constData());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // Both accounts' server is a name, and the name server never answers: SIGTERM comes
    // while the look-ups wait for it. The program runs in a mount namespace of its own
    // whose resolver files name the test's silent name server, on a loopback address of
    // the test's own.
    void sigtermDuringANameLookUpEndsAtOnce_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("headless") << false;
        QTest::newRow("window") << true;
    }
    void sigtermDuringANameLookUpEndsAtOnce()
    {
        QFETCH(bool, window);
        Sandbox box;
        const QString config = box.writeConfig(QStringLiteral("chat.test"));
        const QString nameServerAddress =
            QStringLiteral("127.%1.%2.53").arg(kTestProgramOctet).arg(::getpid() % 250 + 1);
        QUdpSocket nameServer;
        if (!nameServer.bind(QHostAddress(nameServerAddress), 53))
            QSKIP(qPrintable("cannot listen on " + nameServerAddress + " port 53: " + nameServer.errorString()));
        const auto writeFile = [&box](const QString& name, const QByteArray& text) {
            QFile file(box.dir.filePath(name));
            box.ok = box.ok && file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
            return file.fileName();
        };
        // Far longer than the wait for the end: a program that waits for the look-up is seen to.
        const QString resolvConf =
            writeFile(QStringLiteral("resolv.conf"),
                      "nameserver " + nameServerAddress.toLatin1() + "\noptions timeout:30 attempts:1\n");
        const QString nsswitchConf = writeFile(QStringLiteral("nsswitch.conf"), "hosts: dns\n");
        QVERIFY(box.ok);
        if (window)
            box.withoutDisplayForTheWindow();
        const QStringList arguments = window ? QStringList{QStringLiteral("--config"), config} : headlessWith(config);
        // Status 125: the resolver files could not be put in place.
        auto process = box.start(
            QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && mount --bind \"$1\" /etc/nsswitch.conf "
                                       "|| exit 125; shift; exec \"$@\""),
                        resolvConf, nsswitchConf, QStringLiteral(VEXALONE_EXE)} +
                arguments,
            QStringLiteral("unshare"));
        QVERIFY2(process->waitForStarted(kWaitMs), qPrintable(process->errorString()));
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return nameServer.hasPendingDatagrams() || process->state() == QProcess::NotRunning; }, kWaitMs),
            "no look-up reached the test's name server");
        if (process->state() == QProcess::NotRunning) {
            const QByteArray why = process->readAllStandardError();
            if (process->exitCode() == 125 || why.startsWith("unshare:"))
                QSKIP(qPrintable("no mount namespace with the test's resolver files here: " +
                                 QString::fromLocal8Bit(why)));
            QFAIL(qPrintable("the program ended: " + QString::fromLocal8Bit(why)));
        }

        const qint64 endMs = msToEndAfter(*process, SIGTERM);
        qInfo("ended %lld ms after SIGTERM, a look-up waiting", endMs);
        QVERIFY2(endMs >= 0 && endMs <= kEndBoundMs, QByteArray::number(endMs).constData());
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    void secondCopysMessageBoxEndsOnASignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void secondCopysMessageBoxEndsOnASignal()
    {
        QFETCH(int, signalNumber);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        auto first = box.start(headlessWith(config));
        QVERIFY(server.bothLoggedIn());
        // Stopped, the first copy cannot answer the second's question on its socket.
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);

        box.withoutDisplayForTheWindow();
        auto second = box.start({QStringLiteral("--config"), config});
        QByteArray err;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += second->readAllStandardError();
                         return err.contains("vexalone: ") || second->state() == QProcess::NotRunning;
                     },
                     kWaitMs),
                 err.constData());
        QCOMPARE(second->state(), QProcess::Running); // its box is up
        QVERIFY2(err.contains("is already kept logged in by another copy of vexalone (PID " +
                              QByteArray::number(first->processId()) + ")"),
                 err.constData());

        const qint64 endMs = msToEndAfter(*second, signalNumber);
        qInfo("ended %lld ms after the signal", endMs);
        QVERIFY2(endMs >= 0 && endMs <= kEndBoundMs, QByteArray::number(endMs).constData());
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
        QCOMPARE(::kill(pid_t(first->processId()), SIGCONT), 0);
        QVERIFY(endsWithStatus0OnSigterm(*first));
    }
};

QTEST_GUILESS_MAIN(TestProgramSignals)
#include "tst_programsignals.moc"
