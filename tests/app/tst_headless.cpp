// The real program without a display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// unset, its home, configuration, state and runtime folders private to the test. It
// answers the command line, logs both accounts in against the local chat server, prints
// each entry as a line and logs it, ends with status 0 on SIGTERM, SIGINT and SIGHUP,
// refuses to log in an account that another copy keeps logged in (whatever either
// copy's Config.ini or runtime folder), runs beside a copy with other accounts, starts
// after a killed copy, and without any Config.ini says so once and leaves the network
// alone.
#include "ChatServerProcess.h"
#include "ChatTestClient.h"
#include "FileMode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

namespace {
constexpr int kTestProgramOctet = 97;
constexpr int kWaitMs = 10000;

// A user's private corner: home, XDG folders, and the program's environment without any
// display.
struct Sandbox {
    Sandbox()
    {
        for (const char* sub : {"home", "config", "state", "runtime"})
            ok = ok && QDir(dir.path()).mkdir(QLatin1String(sub)) &&
                 QFile::setPermissions(dir.filePath(QLatin1String(sub)),
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NO_COLOR", "XDG_CONFIG_DIRS"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    }
    QString logFolder() const { return dir.filePath(QStringLiteral("state/vexalone")); }
    QStringList filesInLogFolder(const QString& pattern) const
    {
        return QDir(logFolder()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }
    // A private Config.ini for two accounts on server, bot 1's home Lounge A and bot 2's
    // Lounge B; each password is "pw-" and the account in lower case.
    QString writeConfig(const QString& server, const QString& name = QStringLiteral("Config.ini"),
                        const QByteArray& account1 = "Alpha", const QByteArray& account2 = "Beta")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        const QByteArray text =
            "[Bot1]\nUsername=" + account1 + "\nPassword=pw-" + account1.toLower() + "\nServer=" + server.toLatin1() +
            "\nHome=Lounge A\nInterval=500\n[Bot2]\nUsername=" + account2 + "\nPassword=pw-" + account2.toLower() +
            "\nServer=" + server.toLatin1() + "\nHome=Lounge B\nInterval=500\n";
        ok = ok && file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
             file.write(text) == text.size();
        return path;
    }
    // A process of the program with arguments, started (not waited for).
    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    const QString& executable = QStringLiteral(VEXALONE_EXE))
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProgram(executable);
        process->setArguments(arguments);
        process->setWorkingDirectory(dir.path());
        process->start();
        return process;
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    bool ok = dir.isValid();
};

// The chat server with four accounts, on an address of this test's own.
struct Server {
    Server()
    {
        address = privateLoopbackAddress(kTestProgramOctet).toString();
        error = process.start(
            address, {{"Alpha", "pw-alpha"}, {"Beta", "pw-beta"}, {"Gamma", "pw-gamma"}, {"Delta", "pw-delta"}});
    }
    // Both accounts of a Config.ini written by Sandbox::writeConfig in their homes.
    bool bothLoggedIn(int times = 1, const QByteArray& account1 = "Alpha", const QByteArray& account2 = "Beta")
    {
        return process.waitForCount("JOIN " + account1 + " Lounge A", times, kWaitMs) &&
               process.waitForCount("JOIN " + account2 + " Lounge B", times, kWaitMs);
    }
    ChatServerProcess process{QStringLiteral(CHATSERVER_EXE)};
    QString address;
    QString error;
};

bool endsWithin(QProcess& process, int ms)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

// SIGTERM, then the end within the wait, with status 0.
bool endsWithStatus0OnSigterm(QProcess& process)
{
    process.terminate();
    return endsWithin(process, kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList headlessWith(const QString& config)
{
    return {QStringLiteral("--headless"), QStringLiteral("--config"), config};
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
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void runsAndEndsWithStatus0OnASignal()
    {
        QFETCH(int, signalNumber);
        Sandbox box;
        Server server;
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
        Server server;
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
        Server server;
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
        Server server;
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
        Server server;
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

    // No Config.ini anywhere: one line naming the places looked at, then quiet, with no
    // attempt to connect anywhere, until the signal.
    void withoutAConfigurationSaysSoOnce()
    {
        Sandbox box;
        QVERIFY(box.ok);
        const QString copy = box.dir.filePath(QStringLiteral("vexalone"));
        QVERIFY(QFile::copy(QStringLiteral(VEXALONE_EXE), copy));
        auto process = box.start({QStringLiteral("--headless")}, copy);
        QVERIFY(process->waitForStarted(kWaitMs));
        QTest::qWait(1500); // past the watchdogs' first ticks
        QCOMPARE(process->state(), QProcess::Running);
        QVERIFY(endsWithStatus0OnSigterm(*process));
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        const QString expected =
            QStringLiteral(" vexalone No configuration file: looked for %1/Config.ini and %2/vexalone/Config.ini. "
                           "Copy Config.ini.example to %2/vexalone/Config.ini, fill in both accounts and start "
                           "again.\n")
                .arg(box.dir.path(), box.dir.filePath(QStringLiteral("config")));
        QVERIFY2(out.count(QLatin1Char('\n')) == 1 && out.mid(8) == expected, qPrintable(out));
        QCOMPARE(box.filesInLogFolder(QStringLiteral("*.lock")), QStringList());
    }

    void noLogKeepsNone()
    {
        Sandbox box;
        Server server;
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
