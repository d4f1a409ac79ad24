// The real program without a display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// unset, its home, configuration, state and runtime folders private to the test. It
// answers the command line, logs both accounts in against the local chat server, prints
// each entry as a line and logs it, ends with status 0 on SIGTERM and SIGINT, refuses to
// log in an account that another copy keeps logged in (whatever either copy's Config.ini
// or runtime folder), runs beside a copy with other accounts, starts after a killed copy,
// and without a usable Config.ini says why and ends with status 78.
#include "FileMode.h"
#include "ProgramSandbox.h"
#include "Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 97;
// The child's status when it cannot give up reading files regardless of their permissions.
constexpr int kCannotDropOverrideStatus = 127;

// text with %1 the sandbox's folder and %2 its configuration folder.
QString inSandbox(QString text, const Sandbox& box)
{
    return text.replace(QLatin1String("%1"), box.dir.path())
        .replace(QLatin1String("%2"), box.dir.filePath(QStringLiteral("config")));
}
} // namespace

class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void commandLineAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("standardOutput"); // a pattern
        QTest::addColumn<QString>("standardError");  // a pattern
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "^vexalone 1\\.4\\n$"
                                   << "^$";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "^Usage: vexalone \\[options\\]\\n(.|\\n)*--headless"
                                << "^$";
        QTest::newRow("unknown option") << QStringList{"--headles"} << 2 << "^$"
                                        << "^vexalone: Unknown option 'headles'\\.\\n\\nUsage: vexalone";
        QTest::newRow("missing value") << QStringList{"--headless", "--config"} << 2 << "^$"
                                       << "^vexalone: Missing value after '--config'\\.\\n";
        QTest::newRow("--autostart with a wrong value") << QStringList{"--autostart", "yes"} << 2 << "^$"
                                                        << "^vexalone: '--autostart' takes on or off";
    }
    void commandLineAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);
        Sandbox box;
        QVERIFY(box.ok);
        auto process = box.start(arguments);
        QVERIFY(process->waitForFinished(kWaitMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process->readAllStandardError());
        QVERIFY2(QRegularExpression(standardOutput).match(out).hasMatch(), qPrintable(out));
        QVERIFY2(QRegularExpression(standardError).match(err).hasMatch(), qPrintable(err));
        // Answered without starting anything: no log, no lock.
        QVERIFY(!QFile::exists(box.logFolder()));
        QVERIFY(QDir(box.dir.filePath(QStringLiteral("runtime"))).isEmpty());
    }

    // Both accounts log in; each entry is a line on standard output and in its account's
    // log; the signal closes both connections and the status is 0.
    void runsAndEndsWithStatus0OnASignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void runsAndEndsWithStatus0OnASignal()
    {
        QFETCH(int, signalNumber);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        box.writeConfig(server.address); // named relative to the working folder below
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(QStringLiteral("Config.ini")));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());
        QVERIFY(QTest::qWaitFor([&] { return process->bytesAvailable() > 0 || !process->isOpen(); }, kWaitMs));
        QTest::qWait(200);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(process->processId()), signalNumber), 0);
        QVERIFY(process->waitForFinished(kWaitMs));
        qInfo("ended %lld ms after the signal", clock.elapsed());
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QVERIFY(server.process.waitForCount("DISCONNECT Alpha", 1));
        QVERIFY(server.process.waitForCount("DISCONNECT Beta", 1));

        const QByteArray out = process->readAllStandardOutput();
        static const QRegularExpression connected(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d bot1 INFO: Connected!$"),
                                                  QRegularExpression::MultilineOption);
        QVERIFY2(connected.match(QString::fromUtf8(out)).hasMatch(), out.constData());
        QVERIFY2(out.contains(" bot2 INFO: In Home\n"), out.constData());
        QVERIFY2(!out.contains('\x1b'), "colour on a pipe");
        QVERIFY2(process->readAllStandardError().isEmpty(), "something on standard error");

        QCOMPARE(modeOf(box.logFolder()), 0700);
        for (const char* account : {"alpha", "beta"}) {
            const QString path = box.logFolder() + QLatin1Char('/') + QLatin1String(account) + QLatin1Char('@') +
                                 server.address + QStringLiteral(".log");
            QCOMPARE(modeOf(path), 0600);
            QFile log(path);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            static const QRegularExpression stamped(
                QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d INFO: Connected!$"),
                QRegularExpression::MultilineOption);
            QVERIFY2(stamped.match(QString::fromUtf8(text)).hasMatch(), text.constData());
        }
    }

    // A second Config.ini that shares one account with the first: the second copy logs
    // nothing in, names the account and the first copy's PID, and ends with status 1,
    // whatever runtime folder it has and however it spells the account.
    void secondCopyWithACommonAccountEnds_data()
    {
        QTest::addColumn<QByteArray>("spelling");
        QTest::addColumn<QString>("runtime"); // the second copy's: "same", "other" or "none"
        QTest::newRow("the same runtime folder") << QByteArray("Alpha") << "same";
        QTest::newRow("another runtime folder") << QByteArray("Alpha") << "other";
        QTest::newRow("no runtime folder") << QByteArray("Alpha") << "none";
        QTest::newRow("another spelling of the account") << QByteArray("ALPHA") << "same";
    }
    void secondCopyWithACommonAccountEnds()
    {
        QFETCH(QByteArray, spelling);
        QFETCH(QString, runtime);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        const QString other = box.writeConfig(server.address, QStringLiteral("other.ini"), "Gamma", spelling);
        QVERIFY(box.ok);
        auto first = box.start(headlessWith(config));
        QVERIFY(first->waitForStarted(kWaitMs));
        QVERIFY(server.bothLoggedIn());

        if (runtime == QLatin1String("other")) {
            const QString otherRuntime = box.dir.filePath(QStringLiteral("runtime2"));
            QVERIFY(QDir().mkdir(otherRuntime));
            box.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
        } else if (runtime == QLatin1String("none")) {
            box.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        auto second = box.start(headlessWith(other));
        QVERIFY(second->waitForFinished(kWaitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        const QByteArray err = second->readAllStandardError();
        const QByteArray said = "vexalone: " + spelling + " on " + server.address.toLatin1() +
                                " is already kept logged in by another copy of vexalone (PID " +
                                QByteArray::number(first->processId()) + "); this one ends without logging in.\n";
        QVERIFY2(err.contains(said), err.constData());
        QVERIFY(second->readAllStandardOutput().isEmpty());
        QTest::qWait(300);
        QCOMPARE(server.process.count("LOGIN Alpha"), 1);
        QCOMPARE(server.process.count("LOGIN Gamma"), 0);
        QVERIFY(box.filesInLogFolder(QStringLiteral("gamma*.log*")).isEmpty());

        QVERIFY(endsWithStatus0OnSigterm(*first));
    }

    // Two Config.ini files with no account in common: both copies log in, each in logs
    // of its own.
    void copiesSharingNoAccountRunSideBySide()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        const QString other = box.writeConfig(server.address, QStringLiteral("other.ini"), "Gamma", "Delta");
        QVERIFY(box.ok);
        auto first = box.start(headlessWith(config));
        QVERIFY(first->waitForStarted(kWaitMs));
        QVERIFY(server.bothLoggedIn());
        auto second = box.start(headlessWith(other));
        QVERIFY(second->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(1, "Gamma", "Delta"), second->readAllStandardError().constData());
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(endsWithStatus0OnSigterm(*second));
        QVERIFY(endsWithStatus0OnSigterm(*first));
        const QString at = QLatin1Char('@') + server.address + QStringLiteral(".log");
        QCOMPARE(box.filesInLogFolder(QStringLiteral("*.log")),
                 QStringList({"alpha" + at, "beta" + at, "delta" + at, "gamma" + at}));
    }

    // Both accounts of one Config.ini are one account: no conflict with itself.
    void oneConfigurationNamingOneAccountTwiceRuns()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address, QStringLiteral("Config.ini"), "Alpha", "ALPHA");
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(config));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.process.waitForCount("JOIN Alpha Lounge A", 1, kWaitMs),
                 process->readAllStandardError().constData());
        QVERIFY(endsWithStatus0OnSigterm(*process));
        const QByteArray err = process->readAllStandardError();
        QVERIFY2(!err.contains("already kept logged in"), err.constData());
    }

    // A copy killed outright leaves its lock files behind, unlocked; the next copy is not
    // stopped by them.
    void killedCopysLockDoesNotBlock()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        auto first = box.start(headlessWith(config));
        QVERIFY(first->waitForStarted(kWaitMs));
        QVERIFY(server.bothLoggedIn());
        first->kill();
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);
        QCOMPARE(box.filesInLogFolder(QStringLiteral("*.lock")).size(), 2);

        auto next = box.start(headlessWith(config));
        QVERIFY(next->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(2), next->readAllStandardError().constData());
        QVERIFY(endsWithStatus0OnSigterm(*next));
    }

    // No Config.ini to use: the notice on standard output, the reason on standard error,
    // status 78 at once, and no connection to the servers the file names, no log and no
    // lock.
    void withoutAUsableConfigurationEndsWithStatus78_data()
    {
        QTest::addColumn<QString>("config"); // for --config; empty: none given
        QTest::addColumn<QString>("notice"); // after the time; %1 the sandbox, %2 its config folder
        QTest::addColumn<QString>("reason"); // on standard error, after "vexalone: "

        QTest::newRow("none found")
            << QString()
            << QStringLiteral(
                   "vexalone No configuration file: looked for %1/Config.ini and %2/vexalone/Config.ini. Copy "
                   "Config.ini.example to %2/vexalone/Config.ini, fill in both accounts and start again.")
            << QStringLiteral("no configuration file found");
        QTest::newRow("--config names a folder")
            << QStringLiteral("config")
            << QStringLiteral("vexalone No configuration file: looked for %2. Copy "
                              "Config.ini.example to %2, fill in both accounts and start "
                              "again.")
            << QStringLiteral("no configuration file found");
        QTest::newRow("a file that cannot be read")
            << QStringLiteral("unreadable.ini")
            << QStringLiteral("vexalone Cannot read %1/unreadable.ini: Permission denied, so no account is logged in.")
            << QStringLiteral("cannot read %1/unreadable.ini: Permission denied");
    }
    void withoutAUsableConfigurationEndsWithStatus78()
    {
        QFETCH(QString, config);
        QFETCH(QString, notice);
        QFETCH(QString, reason);
        Sandbox box;
        QVERIFY(box.ok);
        // A copy of its own, so that no Config.ini beside the build's executable is found.
        const QString copy = box.dir.filePath(QStringLiteral("vexalone"));
        QVERIFY(QFile::copy(QStringLiteral(VEXALONE_EXE), copy));
        QStringList arguments{QStringLiteral("--headless")};
        if (!config.isEmpty())
            arguments << QStringLiteral("--config") << config;
        QProcess process;
        box.prepare(process, arguments, copy);
        // Where the file that cannot be read sends both accounts: a listener that must
        // see no connection.
        QTcpServer listener;
        QVERIFY(listener.listen(privateLoopbackAddress(kTestProgramOctet), 0));
        if (config == QLatin1String("unreadable.ini")) {
            box.writeConfig(listener.serverAddress().toString() + QLatin1Char(':') +
                                QString::number(listener.serverPort()),
                            config);
            QVERIFY(box.ok);
            QVERIFY(QFile::setPermissions(box.dir.filePath(config), QFile::WriteOwner));
            // Root, and the root of a user namespace, would read it all the same.
            process.setChildProcessModifier([] {
                if (!Unprivileged::dropFileAccessOverride())
                    ::_exit(kCannotDropOverrideStatus);
            });
        }
        process.start();
        QVERIFY2(process.waitForFinished(kWaitMs), qPrintable(process.errorString()));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(config != QLatin1String("unreadable.ini") || process.exitCode() != kCannotDropOverrideStatus,
                 "the program could not be started without the power to read any file");
        QCOMPARE(process.exitCode(), 78);

        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
        QVERIFY2(time.match(out).hasMatch() && out.mid(9) == inSandbox(notice, box) + QLatin1Char('\n'),
                 qPrintable(out));
        QCOMPARE(
            QString::fromUtf8(process.readAllStandardError()),
            QStringLiteral("vexalone: %1; ending with status 78 (configuration error).\n").arg(inSandbox(reason, box)));
        QVERIFY(!QFile::exists(box.logFolder()));
        QVERIFY(QDir(box.dir.filePath(QStringLiteral("runtime"))).isEmpty());
        // The program has ended: a connection it made waits in the listener's queue by
        // now, so a short look finds it.
        QVERIFY(!listener.waitForNewConnection(100));
    }

    void noLogKeepsNone()
    {
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(config) << QStringLiteral("--no-log"));
        QVERIFY(server.bothLoggedIn());
        QVERIFY(endsWithStatus0OnSigterm(*process));
        QVERIFY(process->readAllStandardOutput().contains("bot1 INFO: Connected!"));
        QCOMPARE(box.filesInLogFolder(QStringLiteral("*.log*")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
