// The real program, started as a user starts it, with its window or headless, with a
// wrong password for bot 1 against the local chat server, which ends each refused
// connection so that the watchdog logs in again: no password, the wrong one, the right
// one or bot 2's, appears in anything the program or the server writes to standard
// output or standard error, nor in the program's session logs.
#include "ChatServerProcess.h"
#include "ChatTestClient.h"
#include "RunSecrets.h"
#include "TerminalOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kTestProgramOctet = 96;
constexpr int kLoginsWaitMs = 20000;
constexpr int kWaitMs = 5000;
// The server's shortest login time: a refused connection is closed after it.
const QString kLoginTimeoutS = QStringLiteral("1");

QByteArray botSection(int number, const QByteArray& name, const QByteArray& password, const QString& server)
{
    return "[Bot" + QByteArray::number(number) + "]\r\nUsername=" + name + "\r\nPassword=" + password +
           "\r\nServer=" + server.toLatin1() + "\r\nHome=Lounge\r\nInterval=500\r\n";
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
           file.write(bytes) == bytes.size();
}
} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void programPrintsNoPassword_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window") << QStringList();
        // Headless on a terminal: each entry is printed, in colour.
        QTest::newRow("headless") << QStringList{QStringLiteral("--headless")};
    }
    void programPrintsNoPassword()
    {
        QFETCH(QStringList, arguments);
        RunSecrets secrets;
        const QByteArray wrongPassword = secrets.fresh(QStringLiteral("bot 1's wrong password"));
        const QByteArray rightPassword = secrets.fresh(QStringLiteral("bot 1's account's real password"));
        const QByteArray bot2Password = secrets.fresh(QStringLiteral("bot 2's password"));
        const QString address = privateLoopbackAddress(kTestProgramOctet).toString();

        ChatServerProcess server(QStringLiteral(CHATSERVER_EXE));
        const QString startError = server.start(address, {{"Alpha", rightPassword}, {"Beta", bot2Password}},
                                                {QStringLiteral("--login-timeout"), kLoginTimeoutS});
        QVERIFY2(startError.isEmpty(), qPrintable(startError));

        // Its own copy, beside its own Config.ini: the program reads the file from
        // the folder of its executable.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("vexalone"));
        QVERIFY(QFile::copy(QStringLiteral(VEXALONE_EXE), program));
        QVERIFY(QFile::copy(QStringLiteral(VEXALONE_WINDOW_MODULE),
                            dir.filePath(QFileInfo(QStringLiteral(VEXALONE_WINDOW_MODULE)).fileName())));
        QVERIFY(writePrivateFile(dir.filePath(QStringLiteral("Config.ini")),
                                 botSection(1, "Alpha", wrongPassword, address) +
                                     botSection(2, "Beta", bot2Password, address)));
        const QString runtimeDir = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtimeDir) &&
                QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess vexalone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        const QString stateDir = dir.filePath(QStringLiteral("state"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateDir);
        vexalone.setProcessEnvironment(environment);
        vexalone.setWorkingDirectory(QDir::tempPath());
        TerminalOutput terminal;
        QVERIFY(terminal.isOpen());
        terminal.attach(vexalone);
        vexalone.start(program, arguments);
        QVERIFY2(vexalone.waitForStarted(kWaitMs), qPrintable(vexalone.errorString()));
        terminal.releaseChildEnd();

        // The refused login twice (the second after the server closed the first
        // connection and the watchdog reconnected), and bot 2 logged in.
        const bool loggedIn = QTest::qWaitFor(
            [&] {
                return (server.count("LOGIN-FAILED Alpha") >= 2 && server.count("LOGIN Beta") >= 1) ||
                       vexalone.state() != QProcess::Running;
            },
            kLoginsWaitMs);
        QVERIFY2(vexalone.state() == QProcess::Running,
                 qPrintable(QStringLiteral("vexalone ended early, exit code %1").arg(vexalone.exitCode())));
        QVERIFY2(loggedIn, server.standardOutput().constData());

        vexalone.terminate();
        QVERIFY(vexalone.waitForFinished(kWaitMs));
        server.stop();

        const QByteArray printed = terminal.text();
        // Headless, the entries themselves were printed, so the search covers them.
        if (!arguments.isEmpty())
            QVERIFY2(printed.contains("bot2 ") && printed.contains("Connected!"), printed.constData());
        const struct {
            QByteArray text;
            const char* where;
        } outputs[] = {
            {printed, "vexalone's standard output"},
            {vexalone.readAllStandardOutput(), "vexalone's standard output"},
            {vexalone.readAllStandardError(), "vexalone's standard error"},
            {server.standardOutput(), "the chat server's standard output"},
            {server.standardError(), "the chat server's standard error"},
        };
        for (const auto& output : outputs) {
            const QString leak = secrets.leakIn(output.text, QLatin1String(output.where));
            QVERIFY2(leak.isEmpty(), qPrintable(leak));
        }

        // Every file of the log folder, rotated ones too; both accounts' logs hold the
        // run, so that an empty folder cannot pass for a clean one.
        const QDir logs(stateDir + QStringLiteral("/vexalone"));
        const QStringList files = logs.entryList(QDir::Files | QDir::Hidden);
        const QString alphaLog = QStringLiteral("alpha@") + address + QStringLiteral(".log");
        const QString betaLog = QStringLiteral("beta@") + address + QStringLiteral(".log");
        QVERIFY2(files.contains(alphaLog) && files.contains(betaLog), qPrintable(files.join(QStringLiteral(", "))));
        for (const QString& name : files) {
            QFile log(logs.filePath(name));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            if (name == betaLog)
                QVERIFY2(text.contains("INFO: Connected!"), text.constData());
            const QString leak = secrets.leakIn(text, QStringLiteral("the session log ") + name);
            QVERIFY2(leak.isEmpty(), qPrintable(leak));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
