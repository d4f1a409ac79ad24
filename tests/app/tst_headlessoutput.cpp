// What the real program without a window shows and keeps, as a user running it meets it:
// the red notice for a Config.ini that others can read, on standard output and in both
// logs; colours on a terminal only, and never with NO_COLOR set to something; and an
// account's log turned into NAME.1 past 1 MiB, with a fresh log going on. Each case runs
// the program and the local chat server as processes of their own, in a private corner.
#include "ProgramSandbox.h"
#include "TerminalOutput.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 92;

QString logName(const QString& account, const QString& server)
{
    return account + QLatin1Char('@') + server + QStringLiteral(".log");
}

QByteArray withoutCarriageReturns(QByteArray text)
{
    return text.replace('\r', QByteArray());
}

// The lines of text that contain what.
QByteArrayList linesContaining(const QByteArray& text, const QByteArray& what)
{
    QByteArrayList found;
    for (const QByteArray& line : text.split('\n'))
        if (line.contains(what))
            found << line;
    return found;
}

// text without a terminal's colour sequences.
QByteArray withoutColours(const QByteArray& text)
{
    static const QRegularExpression sequence(QStringLiteral("\x1b\\[[0-9;]*m"));
    return QString::fromUtf8(text).remove(sequence).toUtf8();
}

// Both accounts of the program logged in, their news read from output, then its end by
// SIGTERM.
bool loggedInThenEnded(Server& server, QProcess& process, const std::function<QByteArray()>& output)
{
    return process.waitForStarted(kWaitMs) && server.bothLoggedIn() &&
           QTest::qWaitFor([&] { return withoutColours(output()).count(" INFO: In Home") >= 2; }, kWaitMs) &&
           endsWithStatus0OnSigterm(process);
}
} // namespace

class TestHeadlessOutput : public QObject {
    Q_OBJECT
private slots:
    // The notice names the file and says how to make it private; the program uses the file
    // all the same.
    void configReadableByOthersGetsTheNotice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("notice");
        QTest::newRow("0640: the group can read it") << 0640 << true;
        QTest::newRow("0604: everybody can read it") << 0604 << true;
        QTest::newRow("0600: yours alone") << 0600 << false;
    }
    void configReadableByOthersGetsTheNotice()
    {
        QFETCH(int, mode);
        QFETCH(bool, notice);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        QCOMPARE(::chmod(QFile::encodeName(config).constData(), mode_t(mode)), 0);
        auto process = box.start(headlessWith(config));
        QByteArray out;
        const auto output = [&] { return out += process->readAllStandardOutput(); };
        QVERIFY2(loggedInThenEnded(server, *process, output), process->readAllStandardError().constData());
        output();

        const QByteArray path = QFile::encodeName(config);
        const QByteArrayList printed = linesContaining(out, "chmod 600");
        if (!notice) {
            QVERIFY2(printed.isEmpty(), out.constData());
        } else {
            QCOMPARE(printed.size(), 1);
            static const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d vexalone "));
            QVERIFY2(stamped.match(QString::fromUtf8(printed.first())).hasMatch(), printed.first().constData());
            QVERIFY2(printed.first().contains(path), printed.first().constData());
            const QByteArray octal = "0" + QByteArray::number(mode, 8);
            QVERIFY2(printed.first().contains(octal), printed.first().constData());
        }
        for (const QString& account : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
            const QByteArray log = box.log(logName(account, server.address));
            QVERIFY2(log.contains(" INFO: In Home\n"), log.constData());
            const QByteArrayList logged = linesContaining(log, "chmod 600");
            if (!notice) {
                QVERIFY2(logged.isEmpty(), log.constData());
                continue;
            }
            QCOMPARE(logged.size(), 1);
            static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
            QVERIFY2(dated.match(QString::fromUtf8(logged.first())).hasMatch(), logged.first().constData());
            QVERIFY2(logged.first().contains(path), logged.first().constData());
        }
    }

    // Colours only on a terminal, and not when NO_COLOR holds anything; the notice about a
    // Config.ini others can read is red where there is colour.
    void coloursOnATerminalOnly_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("noColor"); // "unset": not in the environment
        QTest::addColumn<bool>("colour");
        QTest::newRow("terminal") << true << "unset" << true;
        QTest::newRow("terminal, NO_COLOR=1") << true << "1" << false;
        QTest::newRow("terminal, NO_COLOR=0") << true << "0" << false;
        QTest::newRow("terminal, NO_COLOR empty") << true << "" << true;
        QTest::newRow("pipe") << false << "unset" << false;
        QTest::newRow("pipe, NO_COLOR empty") << false << "" << false;
    }
    void coloursOnATerminalOnly()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, noColor);
        QFETCH(bool, colour);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        QCOMPARE(::chmod(QFile::encodeName(config).constData(), 0640), 0);
        // A terminal that can show colours, whatever the one running the tests says.
        box.environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        if (noColor != QLatin1String("unset"))
            box.environment.insert(QStringLiteral("NO_COLOR"), noColor);

        QProcess process;
        box.prepare(process, headlessWith(config));
        TerminalOutput tty;
        QVERIFY(tty.isOpen());
        if (terminal)
            tty.attach(process);
        process.start();
        if (terminal)
            tty.releaseChildEnd();
        QByteArray piped;
        const auto output = [&] {
            if (terminal)
                return withoutCarriageReturns(tty.text());
            return piped += process.readAllStandardOutput();
        };
        QVERIFY2(loggedInThenEnded(server, process, output), process.readAllStandardError().constData());
        const QByteArray out = output();

        QCOMPARE(out.contains('\x1b'), colour);
        const QByteArrayList notice = linesContaining(out, "chmod 600");
        QCOMPARE(notice.size(), 1);
        if (colour) {
            static const QRegularExpression red(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d vexalone \\x1b\\[31m[^\\x1b]+"
                                                               "\\x1b\\[0m$"));
            QVERIFY2(red.match(QString::fromUtf8(notice.first())).hasMatch(), notice.first().constData());
        }
        // The logs are plain text wherever standard output goes.
        QVERIFY(!box.log(logName(QStringLiteral("alpha"), server.address)).contains('\x1b'));
    }

    // A server's error messages go into both logs. Past 1 MiB a log becomes NAME.1, replacing
    // the one before, and a fresh log begins with the next line, so that the two together
    // hold the newest lines without a gap and never take more than 2 MiB.
    void logTurnsOverPast1MiB()
    {
        constexpr qint64 kMiB = 1024 * 1024;
        // About 2.5 MiB of messages: the log turns over twice, so that a NAME.1 is replaced.
        constexpr int kMessages = 2500;
        constexpr int kBatch = 250;
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        auto process = box.start(headlessWith(config));
        QByteArray out;
        const auto output = [&] {
            out += process->readAllStandardOutput();
            return out;
        };
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());

        const QString log = box.logFolder() + QLatin1Char('/') + logName(QStringLiteral("alpha"), server.address);
        const QString older = log + QStringLiteral(".1");
        const QByteArray padding(1000, 'x');
        const auto message = [&](int i) { return "rotation " + QByteArray::number(100000 + i) + ' '; };
        for (int first = 0; first < kMessages; first += kBatch) {
            for (int i = first; i < first + kBatch; ++i)
                server.process.command("send Alpha 1019 ERROR \"" + message(i) + padding + '"');
            // Printed once per account when it has been handled, and logged before that.
            const QByteArray last = message(first + kBatch - 1);
            QVERIFY2(QTest::qWaitFor([&] { return output().count(last) >= 2; }, 60000),
                     server.process.standardError().constData());
            const qint64 current = QFileInfo(log).size();
            const qint64 previous = QFileInfo::exists(older) ? QFileInfo(older).size() : 0;
            QVERIFY2(current <= kMiB && previous <= kMiB,
                     qPrintable(QStringLiteral("%1 + %2").arg(current).arg(previous)));
            QVERIFY(current + previous <= 2 * kMiB);
        }
        QVERIFY(endsWithStatus0OnSigterm(*process));

        const QByteArray newest = box.log(logName(QStringLiteral("alpha"), server.address));
        const QByteArray before = box.log(logName(QStringLiteral("alpha"), server.address) + QStringLiteral(".1"));
        QVERIFY(!before.isEmpty());
        // NAME.1 was full: the line that began the fresh log would not fit beside its lines.
        QVERIFY2(before.size() > kMiB - 1100, qPrintable(QString::number(before.size())));
        QCOMPARE(box.filesInLogFolder(QStringLiteral("alpha@*.log*")),
                 QStringList({logName(QStringLiteral("alpha"), server.address),
                              logName(QStringLiteral("alpha"), server.address) + QStringLiteral(".1")}));
        // Every line of both files, oldest first, is whole and dated, and the messages run on
        // without a gap to the last one sent; the older ones were replaced with the first NAME.1.
        static const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d rotation (\\d+) x{1000}$"));
        QList<int> numbers;
        for (const QByteArray& text : {before, newest}) {
            QVERIFY(text.endsWith('\n'));
            const QByteArrayList lines = text.chopped(1).split('\n');
            for (const QByteArray& logged : lines) {
                const QRegularExpressionMatch match = line.match(QString::fromUtf8(logged));
                QVERIFY2(match.hasMatch(), logged.left(120).constData());
                numbers << match.captured(1).toInt() - 100000;
            }
        }
        QVERIFY(numbers.first() > 0);
        QCOMPARE(numbers.last(), kMessages - 1);
        for (int i = 1; i < numbers.size(); ++i)
            QCOMPARE(numbers[i], numbers[i - 1] + 1);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessOutput)
#include "tst_headlessoutput.moc"
