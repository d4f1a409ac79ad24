// The session log in front of the panes: what reaches which account's log and how it
// reads there, the logs' names, a slot's log switched to another file, and a log that
// fails, which is reported once in its pane and then left alone while the panes go on.
#include "PaneModelText.h"
#include "bots/ChatColour.h"
#include "output/SessionLog.h"
#include "ui/ChatPanes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace ChatColour;

// Lets Settings serve as a column type in fileNames_data and be read back with QFETCH in
// fileNames.
Q_DECLARE_METATYPE(Settings)

namespace {
// Prefix each pane entry gets from the fixed pane clock set in LoggedPanes.
const QString kStamp = QStringLiteral("[12:34:56] ");
// Prefix each log line gets from the log's own clock passed to SessionLog in LoggedPanes, which
// differs from the pane clock, so a test can tell which one stamped a line.
const QByteArray kLogStamp = "2026-03-04 05:06:07 ";

// Only the username and server of the two slots are set; every other field keeps its default.
Settings accounts(const QByteArray& account1, const QByteArray& server1, const QByteArray& account2,
                  const QByteArray& server2)
{
    Settings settings;
    settings.bots[kBot1].Username = account1;
    settings.bots[kBot1].Server = server1;
    settings.bots[kBot2].Username = account2;
    settings.bots[kBot2].Server = server2;
    return settings;
}

// An absent or unreadable file yields "<missing>" rather than an empty array, so it cannot match
// an expected empty log.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Panes on a fixed clock behind a log on another, in a private folder.
struct LoggedPanes {
    // An empty folder means the temporary dir. Both accounts have no server, so fileNames gives
    // alpha.log and beta.log, as the "no server" row of fileNames_data shows. A folder passed in
    // is only used by the log; logText still reads from dir.
    explicit LoggedPanes(const QString& folder = {}, qint64 maxBytes = LogFile::kMaxBytes)
    {
        // A fixed clock makes every pane entry start with kStamp.
        panes.setClock([] { return QTime(12, 34, 56); });
        log = std::make_unique<SessionLog>(panes, folder.isEmpty() ? dir.path() : folder,
                                           SessionLog::fileNames(accounts("alpha", {}, "beta", {})), maxBytes,
                                           [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    }
    // Reads from the temporary dir even when the log was given another folder.
    QByteArray logText(const char* name) const { return contents(dir.filePath(QString::fromLatin1(name))); }
    QString pane(BotSlot slot) const { return paneText(panes.pane(slot)); }

    QTemporaryDir dir;
    ChatPanes panes;
    // Declared after dir and panes, so it is built after them and destroyed before them;
    // SessionLog is given both the panes and the folder when it is built.
    std::unique_ptr<SessionLog> log;
};
} // namespace

class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    // writeFailureIsReportedOnce lowers RLIMIT_FSIZE. A write past that limit raises SIGXFSZ,
    // which by default ends the process. Ignored, the write fails with an error instead, which is
    // the case under test.
    void initTestCase() { ::signal(SIGXFSZ, SIG_IGN); }

    void entriesGoToThePanesAndTheirAccountsLog()
    {
        LoggedPanes out;
        // The entries are written through a SessionOutput reference to the log.
        SessionOutput& output = *out.log;
        output.AddChat(kBot1, "INFO:", kTeal, " Connected!\r\n", kGreen);
        output.AddChat(kBot2, "Server Closed!\r\n", kRed);
        output.AddChat(kBot1, "alpha:", kCyan, " hi\x1b[2J\r\n", kWhite);
        QCOMPARE(out.pane(kBot1), kStamp + "INFO: Connected!\r\n" + kStamp + "alpha: hi\x1b[2J\r\n");
        QCOMPARE(out.pane(kBot2), kStamp + "Server Closed!\r\n");
        // In the log each line carries kLogStamp and no colours, and its "\r\n" ends as a single
        // "\n".
        QCOMPARE(out.logText("alpha.log"), kLogStamp + "INFO: Connected!\n" + kLogStamp + "alpha: hi\\x1b[2J\n");
        QCOMPARE(out.logText("beta.log"), kLogStamp + "Server Closed!\n");
    }

    // A server error shows in both panes, so it is in both accounts' logs; so is a
    // notice about the program.
    void bothPaneEntriesGoToBothLogs()
    {
        LoggedPanes out;
        // The text ends in a lone "\r". The pane appends "\r\n", giving "\r\r\n", while the log
        // escapes that CR as \x0d and ends the line with "\n".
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
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("file1");
        QTest::addColumn<QString>("file2");
        // File names lowercase the account, keep the server's case, and turn characters unfit for
        // a file name into '_'.
        const QByteArray server = "192.0.2.10";
        QTest::newRow("two accounts on one server")
            << accounts("IdlerOne", server, "Idler_Two-2.x", server) << "idlerone@192.0.2.10.log"
            << "idler_two-2.x@192.0.2.10.log";
        QTest::newRow("one account on two servers")
            << accounts("Idler", server, "Idler", "192.0.2.11") << "idler@192.0.2.10.log"
            << "idler@192.0.2.11.log";
        // Lowercased, both slots would share one name, so each gets its slot as a suffix.
        QTest::newRow("two spellings of one account on one server")
            << accounts("Idler", server, "IDLER", server) << "idler@192.0.2.10-bot1.log"
            << "idler@192.0.2.10-bot2.log";
        // The ':' before the port becomes '_'.
        QTest::newRow("host:port") << accounts("IdlerOne", "192.0.2.10:6113", "IdlerOne", server)
                                   << "idlerone@192.0.2.10_6113.log"
                                   << "idlerone@192.0.2.10.log";
        // Brackets and colons each become '_'.
        QTest::newRow("IPv6, bare and with a port")
            << accounts("IdlerOne", "2001:db8::1", "IdlerTwo", "[2001:db8::1]:6113") << "idlerone@2001_db8__1.log"
            << "idlertwo@_2001_db8__1__6113.log";
        QTest::newRow("the server's case is kept")
            << accounts("IdlerOne", "Chat.Example.org", "IdlerTwo", "chat.example.org")
            << "idlerone@Chat.Example.org.log"
            << "idlertwo@chat.example.org.log";
        // With no account name, the slot's name stands in.
        QTest::newRow("no account names") << accounts({}, server, {}, server) << "bot1@192.0.2.10.log"
                                          << "bot2@192.0.2.10.log";
        QTest::newRow("no server") << accounts("IdlerOne", {}, "IdlerTwo", server) << "idlerone.log"
                                   << "idlertwo@192.0.2.10.log";
        QTest::newRow("nothing at all") << accounts({}, {}, {}, {}) << "bot1.log"
                                        << "bot2.log";
        // Both slots would come out as bot1, so the suffixes tell them apart.
        QTest::newRow("an empty name beside one named bot1") << accounts({}, {}, "bot1", {}) << "bot1-bot1.log"
                                                             << "bot1-bot2.log";
        // '/', blanks, '@' and the byte 0xE9 each become '_', and so does a leading dot. ".."
        // inside the server is kept because it follows other characters.
        QTest::newRow("slashes, blanks, '@', bytes in both parts")
            << accounts("../a b/\xE9", "h/../x y@z", "x", "h") << "_._a_b__@h_.._x_y_z.log"
            << "x@h.log";
        // Only the account's leading dot is replaced, giving "_" and "_."; the server ".h" follows
        // '@' and keeps its dot.
        QTest::newRow("hidden or dot names") << accounts(".", ".h", "..", "h") << "_@.h.log"
                                             << "_.@h.log";
        // The account is cut to 64 characters; a server of 127 characters is kept whole.
        QTest::newRow("long names are cut") << accounts(QByteArray(200, 'N'), QByteArray(127, 's'), "x", server)
                                            << QString(64, 'n') + QLatin1Char('@') + QString(127, 's') + ".log"
                                            << "x@192.0.2.10.log";
    }
    void fileNames()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, file1);
        QFETCH(QString, file2);
        const auto names = SessionLog::fileNames(settings);
        QCOMPARE(names[kBot1], file1);
        QCOMPARE(names[kBot2], file2);
    }

    // A slot's account changes while the program runs: its entries go on in the new file,
    // the old one keeps what was written before, the other slot is left alone. A file
    // that cannot be opened is reported as at the start, and a later switch works again.
    void switchFileGoesOnInTheNewFile()
    {
        LoggedPanes out;
        SessionOutput& output = *out.log;
        output.AddChat(kBot1, "before\r\n", kGreen);
        // Switching to the name already in use keeps appending to the same file.
        out.log->switchFile(kBot1, QStringLiteral("alpha.log"));
        output.AddChat(kBot1, "same name\r\n", kGreen);
        // A new name opens a new file from this entry on; alpha.log keeps what it has.
        out.log->switchFile(kBot1, QStringLiteral("gamma@h.log"));
        output.AddChat(kBot1, "after\r\n", kGreen);
        output.AddChat(kBot2, "beta\r\n", kGreen);
        QCOMPARE(out.logText("alpha.log"), kLogStamp + "before\n" + kLogStamp + "same name\n");
        QCOMPARE(out.logText("gamma@h.log"), kLogStamp + "after\n");
        QCOMPARE(out.logText("beta.log"), kLogStamp + "beta\n");
        // A switch that succeeds puts no report in the pane.
        QVERIFY(!out.pane(kBot1).contains(QStringLiteral("Session log")));

        // A directory with the log's name makes opening the file fail.
        QVERIFY(QDir(out.dir.path()).mkdir(QStringLiteral("taken.log")));
        out.log->switchFile(kBot1, QStringLiteral("taken.log"));
        output.AddChat(kBot1, "lost\r\n", kGreen);
        // The failed switch is reported once, and the entry after it adds no second report.
        QCOMPARE(out.pane(kBot1).count(QStringLiteral("Session log")), 1);
        QVERIFY(!out.log->log(kBot1).isOpen());
        // A switch after a failure opens a file again.
        out.log->switchFile(kBot1, QStringLiteral("delta@h.log"));
        output.AddChat(kBot1, "back\r\n", kGreen);
        QCOMPARE(out.logText("delta@h.log"), kLogStamp + "back\n");
        QCOMPARE(out.logText("gamma@h.log"), kLogStamp + "after\n");
    }

    // No log folder can be made: one red line in each pane, and the panes work on.
    void unusableFolderIsReportedOncePerAccount()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A regular file at this path means no folder can be made beneath it.
        QFile blocker(dir.filePath(QStringLiteral("state")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        LoggedPanes out(blocker.fileName() + QStringLiteral("/vexalone"));
        for (BotSlot slot : kBotSlots) {
            const QString pane = out.pane(slot);
            // The report names the intended log path under the blocker. It is the only line, so
            // nothing was written before it.
            QVERIFY2(pane.startsWith(kStamp + "Session log " + blocker.fileName() + "/vexalone/") &&
                         pane.endsWith("; going on without it.\r\n") && pane.count(QLatin1Char('\n')) == 1,
                     qPrintable(pane));
            QCOMPARE(out.panes.pane(slot).runs().back().colour, kRed);
        }
        // With no log, entries still reach the pane without another report.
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
        // Each log line here is 42 bytes (20 of stamp, 22 of text), so the six lines, 252 bytes,
        // cannot all fit under 100.
        limited.rlim_cur = 100;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        for (int i = 0; i < 6; ++i)
            out.log->AddChat(kBot1, "INFO:", kTeal, " Reconnecting...\r\n", kGreen);
        // The limit is restored before the checks, so the reads and later tests are not limited.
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
