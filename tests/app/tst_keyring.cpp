// The real program and a real desktop keyring: gnome-keyring-daemon, unlocked, on a
// session bus of the test's own. --store-password keeps a password where secret-tool
// finds it and --forget-password takes it out; a headless copy whose Config.ini has no
// Password for bot 2 logs it in with the keyring's password, and without it sends the
// empty one after one red line. With no Secret Service on the bus both options say so
// and end with status 1. Config.ini's Password wins over everything, a systemd
// credential over the keyring. A Secret Service that never answers holds up neither the
// other account's login nor the end of the program, with or without a window.
#include "PrivateSessionBus.h"
#include "ProgramSandbox.h"
#include "SkippedCases.h"

#include <QDBusVirtualObject>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 89;
// Long enough for a login that would happen to have happened.
constexpr int kQuietMs = 1500;
// All that a test's program prints.
constexpr qint64 kPeekBytes = 1 << 20;
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Owns no name of its own; registered under the Secret Service's path it takes every call
// and answers none, as a keyring stuck behind an unlock prompt would.
class SilentSecretService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

struct KeyringTest {
    KeyringTest() : server(kTestProgramOctet)
    {
        if (!box.ok)
            error = QStringLiteral("cannot make the sandbox");
        else if (!server.error.isEmpty())
            error = server.error;
        else if (!bus.error.isEmpty())
            error = bus.error;
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION",
                                 "DESKTOP_SESSION", "CREDENTIALS_DIRECTORY", "GNOME_KEYRING_CONTROL"})
            box.environment.remove(QLatin1String(name));
        box.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        box.environment.insert(QStringLiteral("XDG_DATA_HOME"), box.dir.filePath(QStringLiteral("home/data")));
    }
    ~KeyringTest()
    {
        if (keyring) {
            keyring->terminate();
            keyring->waitForFinished(kWaitMs);
        }
    }
    // gnome-keyring-daemon with its secrets component, its login keyring made and unlocked
    // with a password on standard input; true once it owns the Secret Service's name.
    bool startKeyring()
    {
        keyring = std::make_unique<QProcess>();
        keyring->setProcessEnvironment(box.environment);
        keyring->start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyring->waitForStarted(kWaitMs)) {
            error = QStringLiteral("cannot start gnome-keyring-daemon: ") + keyring->errorString();
            return false;
        }
        keyring->write("unlock-the-test-keyring");
        keyring->closeWriteChannel();
        if (!QTest::qWaitFor([this] { return bus.hasOwner(kSecretService); }, kWaitMs)) {
            error = QStringLiteral("gnome-keyring-daemon did not take org.freedesktop.secrets: ") +
                    QString::fromLocal8Bit(keyring->readAllStandardError());
            return false;
        }
        return true;
    }
    // Config.ini for Alpha (with its password) and Beta, whose Password is bot2Password or
    // missing when that is empty.
    QString writeConfig(const QByteArray& bot2Password = {})
    {
        const QString path = box.dir.filePath(QStringLiteral("Config.ini"));
        QFile file(path);
        const QByteArray s = server.address.toLatin1();
        const QByteArray text = "[Bot1]\nUsername=Alpha\nPassword=pw-alpha\nServer=" + s +
                                "\nHome=Lounge A\nInterval=500\n[Bot2]\nUsername=Beta\n" +
                                (bot2Password.isEmpty() ? QByteArray() : "Password=" + bot2Password + "\n") +
                                "Server=" + s + "\nHome=Lounge B\nInterval=500\n";
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            error = QStringLiteral("cannot write ") + path;
        return path;
    }
    QByteArray betaKey() const { return "Beta@" + server.address.toLatin1(); }

    // The program with arguments and input on standard input, run to its end.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        box.prepare(process, arguments);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        Run result;
        if (process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    // What secret-tool finds under the key the program uses; empty when nothing.
    QByteArray secretToolLookup(const QByteArray& key)
    {
        QProcess tool;
        tool.setProcessEnvironment(box.environment);
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("vexalone"),
                    QStringLiteral("user"), QString::fromLatin1(key)});
        return tool.waitForFinished(kWaitMs) ? tool.readAllStandardOutput() : QByteArray("secret-tool did not end");
    }

    Sandbox box;
    Server server;
    PrivateSessionBus bus;
    std::unique_ptr<QProcess> keyring;
    QString error;
};

// Connections the chat server took, whoever made them.
qsizetype connections(const ChatServerProcess& server)
{
    return server.standardOutput().count("CONNECT ");
}

bool missingTool(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}
} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (const char* tool : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"}) {
            if (missingTool(tool))
                VEX_SKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh --tests installs "
                                                   "it)")
                                        .arg(QLatin1String(tool))));
        }
    }

    void storeLookUpAndForget()
    {
        KeyringTest t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QVERIFY2(t.startKeyring(), qPrintable(t.error));
        const QString config = t.writeConfig();
        const QByteArray where =
            "Beta on " + t.server.address.toLatin1() + " (service vexalone, key " + t.betaKey() + ")";

        const KeyringTest::Run stored = t.run({"--store-password", "2", "--config", config}, "pw-beta\n");
        QCOMPARE(stored.exitCode, 0);
        QCOMPARE(stored.out, "vexalone: the desktop keyring keeps the password of " + where + ".\n");
        QVERIFY2(!stored.err.contains("pw-beta"), stored.err);
        QCOMPARE(t.secretToolLookup(t.betaKey()), QByteArray("pw-beta"));

        auto program = t.box.start(headlessWith(config));
        QVERIFY2(t.server.bothLoggedIn(), program->readAllStandardError().constData());
        QVERIFY(endsWithStatus0OnSigterm(*program));
        const QByteArray out = program->readAllStandardOutput();
        QVERIFY2(!out.contains("No password"), out.constData());
        QVERIFY2(!out.contains("pw-beta"), out.constData());
        QVERIFY(!t.box.log(QStringLiteral("beta@") + t.server.address + QStringLiteral(".log")).contains("pw-beta"));

        const KeyringTest::Run forgotten = t.run({"--forget-password", "2", "--config", config});
        QCOMPARE(forgotten.exitCode, 0);
        QCOMPARE(forgotten.out, "vexalone: the desktop keyring keeps no password of Beta on " +
                                    t.server.address.toLatin1() + " any more (service vexalone, key " + t.betaKey() +
                                    ").\n");
        QCOMPARE(t.secretToolLookup(t.betaKey()), QByteArray());

        // Found nowhere now: the empty password, and the line that says where it looked.
        // (The chat server takes an empty line for no line at all, and so waits on.)
        program = t.box.start(headlessWith(config));
        QVERIFY(t.server.process.waitForCount("JOIN Alpha Lounge A", 2, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return program->peek(kPeekBytes).contains("No password for Beta"); }, kWaitMs));
        QTest::qWait(kQuietMs);
        QCOMPARE(t.server.process.count("LOGIN Beta"), 1);
        QVERIFY(endsWithStatus0OnSigterm(*program));
        const QByteArray noPassword = program->readAllStandardOutput();
        const QByteArray line = "bot2 No password for Beta on " + t.server.address.toLatin1() +
                                ": no Password in Config.ini; no systemd credential ($CREDENTIALS_DIRECTORY is not "
                                "set); nothing in the desktop keyring under vexalone, " +
                                t.betaKey() + ". The empty password is sent.\n";
        QVERIFY2(noPassword.contains(line), noPassword.constData());
        QCOMPARE(noPassword.count(line), 1);
    }

    // Typed on a terminal, the password is not echoed; the Enter still is, and the terminal
    // is left as it was found.
    void storeFromATerminalWithoutEcho()
    {
        KeyringTest t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QVERIFY2(t.startKeyring(), qPrintable(t.error));
        const QString config = t.writeConfig();
        int master = -1;
        int slave = -1;
        QVERIFY2(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, strerror(errno));
        termios before{};
        QVERIFY(::tcgetattr(slave, &before) == 0);
        QVERIFY(before.c_lflag & ECHO);
        QProcess process;
        t.box.prepare(process, {"--store-password", "2", "--config", config});
        process.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
        process.start();
        QVERIFY(process.waitForStarted(kWaitMs));
        process.setReadChannel(QProcess::StandardError);
        // The prompt comes once the echo is off.
        QVERIFY(QTest::qWaitFor([&] { return process.peek(kPeekBytes).endsWith(": "); }, kWaitMs));
        QCOMPARE(process.peek(kPeekBytes), "Password of Beta on " + t.server.address.toLatin1() + ": ");
        QVERIFY(::write(master, "pw-beta\n", 8) == 8);
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("vexalone: the desktop keyring keeps the password of Beta"));
        QCOMPARE(t.secretToolLookup(t.betaKey()), QByteArray("pw-beta"));
        QByteArray echoed(256, '\0');
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        const ssize_t n = ::read(master, echoed.data(), size_t(echoed.size()));
        echoed.truncate(n > 0 ? n : 0);
        QCOMPARE(echoed, QByteArray("\r\n"));
        termios after{};
        QVERIFY(::tcgetattr(slave, &after) == 0);
        QCOMPARE(after.c_lflag, before.c_lflag);
        ::close(master);
        ::close(slave);
    }

    // Config.ini's Password wins over a credential and the keyring; a credential wins over
    // the keyring. The places passed over hold a wrong password, which the server refuses.
    void firstPlaceWins_data()
    {
        QTest::addColumn<QByteArray>("configPassword");
        QTest::addColumn<QByteArray>("credential"); // empty: none
        QTest::newRow("Config.ini before credential and keyring") << QByteArray("pw-beta") << QByteArray("wrong-cred");
        QTest::newRow("credential before keyring") << QByteArray() << QByteArray("pw-beta\n");
    }
    void firstPlaceWins()
    {
        QFETCH(QByteArray, configPassword);
        QFETCH(QByteArray, credential);
        KeyringTest t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QVERIFY2(t.startKeyring(), qPrintable(t.error));
        const QString config = t.writeConfig(configPassword);
        QCOMPARE(t.run({"--store-password", "2", "--config", config}, "wrong-keyring\n").exitCode, 0);
        QDir credentials(t.box.dir.filePath(QStringLiteral("credentials")));
        QVERIFY(credentials.mkpath(QStringLiteral(".")));
        QFile file(credentials.filePath(QString::fromLatin1(t.betaKey())));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(credential) == credential.size());
        file.close();
        t.box.environment.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), credentials.path());

        auto program = t.box.start(headlessWith(config));
        QVERIFY2(t.server.bothLoggedIn(), program->readAllStandardError().constData());
        QCOMPARE(t.server.process.count("LOGIN-FAILED Beta"), 0);
        QVERIFY(endsWithStatus0OnSigterm(*program));
        const QByteArray out = program->readAllStandardOutput();
        for (const QByteArray& secret : {QByteArray("pw-beta"), QByteArray("wrong-"), QByteArray("No password")})
            QVERIFY2(!out.contains(secret), out.constData());
    }

    // No Secret Service: the options say so before they read anything, and a session start
    // sends bot 2 the empty password after the red line, while bot 1 logs in.
    void noSecretService_data()
    {
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<QByteArray>("problem");
        QTest::newRow("a bus without one")
            << true << QByteArray("no Secret Service (org.freedesktop.secrets) on the session bus");
        QTest::newRow("no bus at all") << false << QByteArray("no session bus");
    }
    void noSecretService()
    {
        QFETCH(bool, sessionBus);
        QFETCH(QByteArray, problem);
        KeyringTest t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        if (!sessionBus)
            t.box.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const QString config = t.writeConfig();
        const QByteArray store = "vexalone: " + problem;
        for (const char* option : {"--store-password", "--forget-password"}) {
            const KeyringTest::Run run = t.run({QLatin1String(option), "2", "--config", config}, "pw-beta\n");
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            QVERIFY2(run.err.startsWith(store), run.err.constData());
            QVERIFY2(run.err.endsWith(option == QLatin1String("--store-password") ? "; nothing was stored.\n"
                                                                                  : "; nothing was removed.\n"),
                     run.err.constData());
        }

        auto program = t.box.start(headlessWith(config));
        QVERIFY(t.server.process.waitForCount("JOIN Alpha Lounge A", 1, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return program->peek(kPeekBytes).contains("No password for Beta"); }, kWaitMs));
        // Bot 2 connected, and sent a login the server could not take.
        QTRY_COMPARE_WITH_TIMEOUT(connections(t.server.process), 2, kWaitMs);
        QTest::qWait(kQuietMs);
        QCOMPARE(t.server.process.count("LOGIN Beta"), 0);
        QVERIFY(endsWithStatus0OnSigterm(*program));
        const QByteArray out = program->readAllStandardOutput();
        const QByteArray start = "bot2 No password for Beta on " + t.server.address.toLatin1() +
                                 ": no Password in Config.ini; no systemd credential ($CREDENTIALS_DIRECTORY is not "
                                 "set); the desktop keyring gave no password for " +
                                 t.betaKey() + " (";
        QVERIFY2(out.contains(start), out.constData());
        QCOMPARE(out.count("No password for Beta"), 1);
    }

    void silentKeyringHoldsUpNothingElse_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("headless") << false;
        QTest::newRow("window") << true;
    }
    void silentKeyringHoldsUpNothingElse()
    {
        QFETCH(bool, window);
        KeyringTest t;
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        SilentSecretService silent;
        QVERIFY(t.bus.connection().registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &silent,
                                                         QDBusConnection::SubPath));
        QVERIFY(t.bus.connection().registerService(kSecretService));
        const QString config = t.writeConfig();
        if (window)
            t.box.withoutDisplayForTheWindow();
        auto program = t.box.start(window ? QStringList{"--config", config} : headlessWith(config));
        QVERIFY2(t.server.process.waitForCount("JOIN Alpha Lounge A", 1, kWaitMs),
                 program->readAllStandardError().constData());
        // Bot 2 waits for the keyring, which was asked and keeps silent.
        QTRY_VERIFY_WITH_TIMEOUT(silent.calls > 0, kWaitMs);
        QTest::qWait(kQuietMs);
        QCOMPARE(connections(t.server.process), 1);
        QVERIFY(endsWithStatus0OnSigterm(*program));
        t.bus.connection().unregisterService(kSecretService);
        t.bus.connection().unregisterObject(QStringLiteral("/org/freedesktop/secrets"),
                                            QDBusConnection::UnregisterTree);
    }
};

VEX_TEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
