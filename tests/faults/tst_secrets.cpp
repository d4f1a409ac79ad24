// The real program, started as a user starts it, with a wrong password for bot 1
// against the local chat server, which ends each refused connection so that the
// watchdog logs in again: no password, the wrong one, the right one or bot 2's,
// appears in anything the program or the server writes to standard output or
// standard error.
#include "ChatServerProcess.h"
#include "ChatTestClient.h"
#include "RunSecrets.h"
#include "TerminalOutput.h"

#include <QFile>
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
}  // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void programPrintsNoPassword()
    {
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
        vexalone.setProcessEnvironment(environment);
        vexalone.setWorkingDirectory(QDir::tempPath());
        TerminalOutput terminal;
        QVERIFY(terminal.isOpen());
        terminal.attach(vexalone);
        vexalone.start(program, QStringList());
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

        const struct {
            QByteArray text;
            const char* where;
        } outputs[] = {
            {terminal.text(), "vexalone's standard output"},
            {vexalone.readAllStandardOutput(), "vexalone's standard output"},
            {vexalone.readAllStandardError(), "vexalone's standard error"},
            {server.standardOutput(), "the chat server's standard output"},
            {server.standardError(), "the chat server's standard error"},
        };
        for (const auto& output : outputs) {
            const QString leak = secrets.leakIn(output.text, QLatin1String(output.where));
            QVERIFY2(leak.isEmpty(), qPrintable(leak));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
