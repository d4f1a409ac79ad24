// The real program under strace: with a numeric server address it reads none of the
// resolver's files and sends nothing to a DNS port, and still connects to the server.
// The address is a private loopback one, which the hosts file does not name, so that a
// look-up of it would go on to DNS.
#include "SkippedCases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {
constexpr int kTestProgramOctet = 98;
constexpr int kWaitMs = 10000;

// What the system's resolver reads for a look-up; the program has no other use for them.
const QStringList kResolverFiles = {QStringLiteral("/etc/resolv.conf"), QStringLiteral("/etc/hosts"),
                                    QStringLiteral("/etc/host.conf"), QStringLiteral("/etc/nsswitch.conf")};

QString privateLoopbackAddress()
{
    return QStringLiteral("127.%1.%2.1").arg(kTestProgramOctet).arg(::getpid() % 250 + 1);
}

bool makePrivateFolder(const QDir& parent, const QString& name)
{
    return parent.mkdir(name) &&
           QFile::setPermissions(parent.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

class TestNumericAddress : public QObject {
    Q_OBJECT
private slots:
    void numericAddressIsNotLookedUp()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            VEX_SKIP("strace is not installed (tools/install-deps.sh --tests installs it)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
#ifdef VEX_SANITIZED
        // LeakSanitizer cannot work under ptrace and ends the traced program with an error;
        // the leak check is made by every other test of the program.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
        for (const auto& [variable, folder] :
             {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_STATE_HOME", "state"},
              std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
            QVERIFY(makePrivateFolder(root, QLatin1String(folder)));
            environment.insert(QLatin1String(variable), root.filePath(QLatin1String(folder)));
        }

        const QString address = privateLoopbackAddress();
        QTcpServer listener;
        QVERIFY2(listener.listen(QHostAddress(address), 0),
                 qPrintable("cannot listen on " + address + ": " + listener.errorString()));
        int accepted = 0;
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            while (QTcpSocket* s = listener.nextPendingConnection()) {
                ++accepted;
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        const QByteArray server = address.toLatin1() + ':' + QByteArray::number(listener.serverPort());

        const QString config = root.filePath(QStringLiteral("Config.ini"));
        QFile file(config);
        const QByteArray text = "[Bot1]\nUsername=Alpha\nPassword=pw-alpha\nServer=" + server +
                                "\nHome=A\nInterval=500\n[Bot2]\nUsername=Beta\nPassword=pw-beta\nServer=" + server +
                                "\nHome=B\nInterval=500\n";
        QVERIFY(file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                file.write(text) == text.size());
        file.close();

        const QString tracePath = root.filePath(QStringLiteral("trace.txt"));
        QProcess traced;
        traced.setProcessEnvironment(environment);
        traced.setWorkingDirectory(dir.path());
        traced.start(strace,
                     {QStringLiteral("-f"), QStringLiteral("-o"), tracePath, QStringLiteral("-e"),
                      QStringLiteral("trace=open,openat,connect,sendto,sendmsg,sendmmsg"), QStringLiteral(VEXALONE_EXE),
                      QStringLiteral("--headless"), QStringLiteral("--no-log"), QStringLiteral("--config"), config});
        QVERIFY2(traced.waitForStarted(kWaitMs), qPrintable(traced.errorString()));
        // Both accounts connect, or strace could not trace (no ptrace here) and ended.
        QVERIFY2(QTest::qWaitFor([&] { return accepted >= 2 || traced.state() == QProcess::NotRunning; }, kWaitMs),
                 "neither connected nor ended");
        if (traced.state() == QProcess::NotRunning && accepted == 0) {
            const QByteArray why = traced.readAllStandardError();
            if (why.contains("ptrace"))
                VEX_SKIP(qPrintable("strace cannot trace here: " + QString::fromLocal8Bit(why)));
            QFAIL(qPrintable("the program ended: " + QString::fromLocal8Bit(why)));
        }
        QCOMPARE(accepted, 2);

        // The program is the trace's first process; strace ends with it, with its status.
        QFile trace(tracePath);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QByteArray firstLine = trace.readLine();
        bool isPid = false;
        const pid_t programPid = pid_t(firstLine.left(firstLine.indexOf(' ')).toInt(&isPid));
        QVERIFY2(isPid && programPid > 0, firstLine.constData());
        QCOMPARE(::kill(programPid, SIGTERM), 0);
        QVERIFY(traced.waitForFinished(kWaitMs));
        QCOMPARE(traced.exitStatus(), QProcess::NormalExit);
        QCOMPARE(traced.exitCode(), 0);

        trace.seek(0);
        const QString calls = QString::fromLocal8Bit(trace.readAll());
        // The trace is real: it holds the program reading its configuration and
        // connecting to the listener.
        QVERIFY2(calls.contains("\"" + config + "\""), "the configuration's opening is not in the trace");
        const QRegularExpression toListener(
            QStringLiteral(
                "connect\\(\\d+, \\{sa_family=AF_INET, sin_port=htons\\(%1\\), sin_addr=inet_addr\\(\"%2\"\\)")
                .arg(listener.serverPort())
                .arg(QRegularExpression::escape(address)));
        QVERIFY2(toListener.match(calls).hasMatch(), "no connect to the listener in the trace");
        for (const QString& resolverFile : kResolverFiles)
            QVERIFY2(!calls.contains("\"" + resolverFile + "\""), qPrintable(resolverFile + " was opened"));
        QVERIFY2(!calls.contains(QStringLiteral("htons(53)")), "something was sent to a DNS port");
    }
};

VEX_TEST_GUILESS_MAIN(TestNumericAddress)
#include "tst_numericaddress.moc"
