// The session log in front of the panes: what reaches which account's log and how it
// reads there, the logs' names, and a log that fails, which is reported once in its
// pane and then left alone while the panes go on.
#include "PaneModelText.h"
#include "bots/ChatColour.h"
#include "output/SessionLog.h"
#include "ui/ChatPanes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace ChatColour;

namespace {
const QString kStamp = QStringLiteral("[12:34:56] ");
const QByteArray kLogStamp = "2026-03-04 05:06:07 ";

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Panes on a fixed clock behind a log on another, in a private folder.
struct LoggedPanes {
    explicit LoggedPanes(const QString& folder = {}, qint64 maxBytes = LogFile::kMaxBytes)
    {
        panes.setClock([] { return QTime(12, 34, 56); });
        log = std::make_unique<SessionLog>(panes, folder.isEmpty() ? dir.path() : folder,
                                           SessionLog::fileNames("alpha", "beta"), maxBytes,
                                           [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    }
    QByteArray logText(const char* name) const { return contents(dir.filePath(QString::fromLatin1(name))); }
    QString pane(BotSlot slot) const { return paneText(panes.pane(slot)); }

    QTemporaryDir dir;
    ChatPanes panes;
    std::unique_ptr<SessionLog> log;
};
} // namespace

class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ::signal(SIGXFSZ, SIG_IGN); }

    void entriesGoToThePanesAndTheirAccountsLog()
    {
        LoggedPanes out;
        SessionOutput& output = *out.log;
        output.AddChat(kBot1, "INFO:", kTeal, " Connected!\r\n", kGreen);
        output.AddChat(kBot2, "Server Closed!\r\n", kRed);
        output.AddChat(kBot1, "alpha:", kCyan, " hi\x1b[2J\r\n", kWhite);
        QCOMPARE(out.pane(kBot1), kStamp + "INFO: Connected!\r\n" + kStamp + "alpha: hi\x1b[2J\r\n");
        QCOMPARE(out.pane(kBot2), kStamp + "Server Closed!\r\n");
        QCOMPARE(out.logText("alpha.log"), kLogStamp + "INFO: Connected!\n" + kLogStamp + "alpha: hi\\x1b[2J\n");
        QCOMPARE(out.logText("beta.log"), kLogStamp + "Server Closed!\n");
    }

    // A server error shows in both panes, so it is in both accounts' logs; so is a
    // notice about the program.
    void bothPaneEntriesGoToBothLogs()
    {
        LoggedPanes out;
        out.log->ShowOnBothPanes("Whisper \"x\" failed\r");
        out.log->showNotice("No configuration file: looked for /x/Config.ini.");
        for (BotSlot slot : kBotSlots) {
            QCOMPARE(out.pane(slot), kStamp + "Whisper \"x\" failed\r\r\n" + kStamp +
                                         "No configuration file: looked for /x/Config.ini.\r\n");
        }
        const QByteArray expected = kLogStamp + "Whisper \"x\" failed\\x0d\n" + kLogStamp +
                                    "No configuration file: looked for /x/Config.ini.\n";
        QCOMPARE(out.logText("alpha.log"), expected);
        QCOMPARE(out.logText("beta.log"), expected);
    }

    void fileNames_data()
    {
        QTest::addColumn<QByteArray>("name1");
        QTest::addColumn<QByteArray>("name2");
        QTest::addColumn<QString>("file1");
        QTest::addColumn<QString>("file2");
        QTest::newRow("plain names") << QByteArray("IdlerOne") << QByteArray("Idler_Two-2.x") << "IdlerOne.log"
                                     << "Idler_Two-2.x.log";
        QTest::newRow("empty names") << QByteArray() << QByteArray() << "bot1.log"
                                     << "bot2.log";
        QTest::newRow("one empty") << QByteArray() << QByteArray("bot1") << "bot1-bot1.log"
                                   << "bot1-bot2.log";
        QTest::newRow("the same name twice") << QByteArray("Idler") << QByteArray("Idler") << "Idler-bot1.log"
                                             << "Idler-bot2.log";
        QTest::newRow("slashes, blanks, bytes") << QByteArray("../a b/\xE9") << QByteArray("x") << "_._a_b__.log"
                                                << "x.log";
        QTest::newRow("hidden or dot names") << QByteArray(".") << QByteArray("..") << "_.log"
                                             << "_..log";
        QTest::newRow("long names are cut") << QByteArray(200, 'n') << QByteArray("x") << QString(64, 'n') + ".log"
                                            << "x.log";
    }
    void fileNames()
    {
        QFETCH(QByteArray, name1);
        QFETCH(QByteArray, name2);
        QFETCH(QString, file1);
        QFETCH(QString, file2);
        const auto names = SessionLog::fileNames(name1, name2);
        QCOMPARE(names[kBot1], file1);
        QCOMPARE(names[kBot2], file2);
    }

    // No log folder can be made: one red line in each pane, and the panes work on.
    void unusableFolderIsReportedOncePerAccount()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile blocker(dir.filePath(QStringLiteral("state")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        LoggedPanes out(blocker.fileName() + QStringLiteral("/vexalone"));
        for (BotSlot slot : kBotSlots) {
            const QString pane = out.pane(slot);
            QVERIFY2(pane.startsWith(kStamp + "Session log " + blocker.fileName() + "/vexalone/") &&
                         pane.endsWith("; going on without it.\r\n") && pane.count(QLatin1Char('\n')) == 1,
                     qPrintable(pane));
            QCOMPARE(out.panes.pane(slot).runs().back().colour, kRed);
        }
        out.log->AddChat(kBot1, "INFO:", kTeal, " Connected!\r\n", kGreen);
        QVERIFY(out.pane(kBot1).endsWith(kStamp + "INFO: Connected!\r\n"));
        QCOMPARE(out.pane(kBot1).count(QStringLiteral("Session log")), 1);
    }

    // Writing fails midway (a full disk): one red line, then the log is left alone.
    void writeFailureIsReportedOnce()
    {
        LoggedPanes out;
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = 100;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        for (int i = 0; i < 6; ++i)
            out.log->AddChat(kBot1, "INFO:", kTeal, " Reconnecting...\r\n", kGreen);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        const QString pane = out.pane(kBot1);
        QCOMPARE(pane.count(QStringLiteral("Reconnecting...")), 6);
        QCOMPARE(pane.count(QStringLiteral("Session log")), 1);
        QVERIFY2(pane.contains(QStringLiteral("alpha.log: cannot write to it: ")), qPrintable(pane));
        QVERIFY(!out.log->log(kBot1).isOpen());
        QVERIFY(out.log->log(kBot2).isOpen());
        out.log->ShowOnBothPanes("late");
        QVERIFY(!out.logText("alpha.log").contains("late"));
        QVERIFY(out.logText("beta.log").contains("late"));
    }
};

QTEST_GUILESS_MAIN(TestSessionLog)
#include "tst_sessionlog.moc"
