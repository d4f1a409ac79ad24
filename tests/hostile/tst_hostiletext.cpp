// Hostile server text against the real window: bot 1's server floods the
// connection at full speed with volume, endless lines, NUL bytes, invalid UTF-8,
// markup and huge messages. For each, the program must live through it with
// bounded memory, keep both panes within their length rule, show the server's
// text literally and never as markup, stay connected, and still show a normal
// error line afterwards. How long the event loop was held up is printed, and held
// to a generous bound: a window that stops answering for seconds is broken, not
// slow (reading everything at once held it up for 1.6 s).
#include "FloodPeer.h"
#include "PaneModelText.h"
#include "ProcStatus.h"
#include "ServerTraffic.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"
#include "ui/PaneText.h"
#include "window/RichTextPane.h"
#include "window/frmBot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {
constexpr qsizetype kChunkBytes = 64 * 1024;
constexpr qint64 kMiB = 1024 * 1024;
// A safety bound, not a goal: the program holds a few hundred KiB of server text at a
// time and grows by a few MB at most here (the peer's own buffers included), while a
// socket with an unbounded read buffer grew by 60 MB during the 100 MB flood.
constexpr qint64 kPeakGrowthBoundKb = 32 * 1024;
constexpr int kLoginWaitMs = 10000;
// Below Qt Test's own limit of 300 s per test function, so that a flood that never
// ends fails here, with the panes' text, rather than abort the run.
constexpr int kFloodWaitMs = 240000;
constexpr int kTickMs = 50;
// The most a 50 ms timer may come late during a flood: 1 s, of which a busy neighbour
// on a two-core machine took 0.7 s. AddressSanitizer and UndefinedBehaviorSanitizer make
// each turn of the event loop several times slower, so their builds allow four times as
// much; the bound is there to catch a loop that a flood holds up for good.
#ifdef VEX_SANITIZED
constexpr qint64 kSanitizerSlowdown = 4;
#else
constexpr qint64 kSanitizerSlowdown = 1;
#endif
constexpr qint64 kLargestTimerDelayBoundMs = 1000 * kSanitizerSlowdown;

// How to read a printed peak growth.
const char* peakNote(bool peakReset)
{
#ifdef VEX_SANITIZED
    // Freed memory waits in AddressSanitizer's quarantine: the growth says nothing
    // about the program, and it is not checked.
    Q_UNUSED(peakReset);
    return " (ASan quarantine, not checked)";
#else
    return peakReset ? "" : " (peak not resettable: since process start)";
#endif
}

// Deterministic server lines, realistic and hostile.
class HostileTraffic : public ServerTraffic {
public:
    using ServerTraffic::ServerTraffic;

    QByteArray withNuls()
    {
        static const QByteArray kLines[] = {
            QByteArray("1019 ERROR \"nul\0inside\0\"\r\n", 26),
            QByteArray("1005 TALK Mi\0ra 0010 \"\0\0hi\0\"\r\n", 31),
            QByteArray("\0"
                       "1019 ERROR \"after a leading nul\"\r\n",
                       35),
            QByteArray(300, '\0') + "\r\n",
            QByteArray("1019\0ERROR \"\0\"\r\n", 16),
        };
        return kLines[pick(int(std::size(kLines)))];
    }

    QByteArray invalidUtf8()
    {
        static const QByteArray kBad[] = {"\xFF",     "\xC0\xAF",     "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE2\x82",
                                          "\x80\x80", "\xF0\x9F\x98", "caf\xC3\xA9",  "\xFE\xFF"};
        QByteArray message;
        for (int i = 0, n = 1 + pick(8); i < n; ++i)
            message += text(pick(6)) + kBad[pick(int(std::size(kBad)))];
        return pick(3) == 0 ? "1019 ERROR \"" + message + "\"\r\n"
                            : "1005 TALK " + name() + " 0002 \"" + message + "\"\r\n";
    }

    QByteArray markup()
    {
        static const QByteArray kMarkup[] = {
            "<b>bold</b>",
            "<img src=x>",
            "<a href=\"http://x/\">link</a>",
            "<table><tr><td>cell",
            "<font color=red>red</font>",
            "&lt;&amp;&#65;",
            "<!-- comment",
            "<style>*{color:red}</style>",
            "<html><body><h1>big</h1>",
            "<br><hr><p>",
            "<script>alert(1)</script>",
            "<img src=\"data:,\"/>",
        };
        QByteArray message;
        for (int i = 0, n = 1 + pick(4); i < n; ++i)
            message += kMarkup[pick(int(std::size(kMarkup)))] + ' ';
        return "1019 ERROR \"" + message + "\"\r\n";
    }
};

// About kChunkBytes of lines per send, until totalBytes are out.
FloodPeer::Source linesSource(qint64 totalBytes, QByteArray (HostileTraffic::*line)())
{
    return [totalBytes, line, traffic = std::make_shared<HostileTraffic>(6112), written = qint64(0)]() mutable {
        QByteArray chunk;
        while (chunk.size() < kChunkBytes && written + chunk.size() < totalBytes)
            chunk += ((*traffic).*line)();
        written += chunk.size();
        return chunk;
    };
}

// A line that never ends: an error line whose message runs for totalBytes.
FloodPeer::Source endlessLineSource(qint64 totalBytes)
{
    return [totalBytes, traffic = std::make_shared<HostileTraffic>(1019), written = qint64(-1)]() mutable {
        if (written < 0) {
            written = 0;
            return QByteArray("1019 ERROR \"");
        }
        if (written >= totalBytes)
            return QByteArray();
        const QByteArray chunk = traffic->text(int(std::min<qint64>(kChunkBytes, totalBytes - written)));
        written += chunk.size();
        return chunk;
    };
}

FloodPeer::Source hugeMessagesSource(int count, int messageBytes)
{
    return [count, messageBytes, traffic = std::make_shared<HostileTraffic>(64), sent = 0]() mutable {
        if (sent++ >= count)
            return QByteArray();
        return "1019 ERROR \"" + traffic->text(messageBytes) + "\"\r\n";
    };
}

FloodPeer::Source shortLinesInOneWrite(int count)
{
    return [count, done = false]() mutable {
        QByteArray all;
        if (done)
            return all;
        done = true;
        for (int i = 0; i < count; ++i)
            all += "1019 ERROR \"short line " + QByteArray::number(i) + "\"\r\n";
        return all;
    };
}

struct HostileCase {
    const char* name;
    std::function<FloodPeer::Source()> flood;
    // A 1019 message sent right after the flood, and how both panes must show it.
    QByteArray probe;
    QString shown;
};

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases = {
        {"100 MB of mixed lines", [] { return linesSource(100'000'000, &HostileTraffic::realistic); },
         "Your message quota has been exceeded!", "Your message quota has been exceeded!"},
        {"16 MB without CR LF", [] { return endlessLineSource(16 * kMiB); }, "That user is not logged on.",
         "That user is not logged on."},
        {"NUL bytes", [] { return linesSource(8 * kMiB, &HostileTraffic::withNuls); }, QByteArray("nul\0here", 8),
         QStringLiteral(u"nul\uFFFDhere")},
        {"invalid UTF-8", [] { return linesSource(8 * kMiB, &HostileTraffic::invalidUtf8); },
         "caf\xC3\xA9 \xFF\xC0\xAF end", QStringLiteral(u"caf\u00E9 \u00FF\u00C0\u00AF end")},
        {"markup in 1019 messages", [] { return linesSource(4 * kMiB, &HostileTraffic::markup); },
         "<b>bold</b> <img src=x> <a href=\"y\">z</a> &amp;", "<b>bold</b> <img src=x> <a href=\"y\">z</a> &amp;"},
        {"1019 lines with 64 KB messages", [] { return hugeMessagesSource(256, 64 * 1024); }, "After the long lines.",
         "After the long lines."},
        {"100,000 short lines in one write", [] { return shortLinesInOneWrite(100'000); }, "After the short lines.",
         "After the short lines."},
    };
    return cases;
}

// A line whose message is longer than a pane holds: both panes empty themselves,
// so that what follows shows from the start of an empty pane.
QByteArray emptyingLine()
{
    return "1019 ERROR \"" + QByteArray(400, '=') + "\"\r\n";
}

struct LoopRun {
    bool done = false;
    qint64 largestTimerDelayMs = 0;
};

// Runs the event loop as the program's own exec() does, until done() holds or
// timeoutMs have passed, and measures how late a 50 ms timer fires meanwhile.
LoopRun runEventLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    LoopRun run;
    QEventLoop loop;
    QElapsedTimer sinceTick, total;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        run.largestTimerDelayMs = std::max(run.largestTimerDelayMs, sinceTick.restart() - kTickMs);
        run.done = done();
        if (run.done || total.elapsed() > timeoutMs)
            loop.quit();
    });
    sinceTick.start();
    total.start();
    tick.start();
    loop.exec();
    return run;
}

bool isTimestamp(const QString& text)
{
    static const QRegularExpression timestamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] $"));
    return timestamp.match(text).hasMatch();
}

// Every piece of the pane's document is plain text: no image, link, table or
// list came out of the server's bytes, and only timestamps are bold.
QString markupFoundIn(RichTextPane& pane)
{
    QTextDocument& doc = *pane.document();
    if (!doc.rootFrame()->childFrames().isEmpty())
        return QStringLiteral("a frame or table");
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            return QStringLiteral("a list");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                return QStringLiteral("an image");
            if (format.isAnchor())
                return QStringLiteral("a link");
            if (format.fontWeight() > QFont::Normal && !isTimestamp(it.fragment().text()))
                return "bold text: " + it.fragment().text();
        }
    }
    const QString html = doc.toHtml();
    // The tags the document writes out for images, links, tables and headings.
    for (const char* tag : {"<img", "<a ", "<table", "<h1"}) {
        if (html.contains(QLatin1String(tag)))
            return QStringLiteral("%1 in toHtml()").arg(QLatin1String(tag));
    }
    return {};
}

// The window over its own Config.ini, with both accounts' servers. The window's
// ending is recorded instead of ending the test process.
struct Scene {
    // Starts both servers and the window, and waits until both accounts are logged in.
    // Servers of the scene numbered n listen on 127.93.B.(2n+1) and .(2n+2), 93 being
    // this program's own second octet; the block B is picked by the process id and
    // passed over while taken, so that runs of this test from two build folders at
    // once do not meet.
    bool start(int n)
    {
        QByteArray server1, server2;
        for (int attempt = 0; attempt < kAddressBlocks && !peer2; ++attempt) {
            const int block = int((QCoreApplication::applicationPid() + attempt) % kAddressBlocks);
            const QByteArray prefix = "127.93." + QByteArray::number(block) + '.';
            server1 = prefix + QByteArray::number(2 * n + 1);
            server2 = prefix + QByteArray::number(2 * n + 2);
            auto first = std::make_unique<FloodPeer>(), second = std::make_unique<FloodPeer>();
            if (first->start(server1, BotSession::kServerPort, "alpha") &&
                second->start(server2, BotSession::kServerPort, "beta")) {
                peer1 = std::move(first);
                peer2 = std::move(second);
            }
        }
        if (!peer2)
            return false;
        QFile f(dir.filePath("Config.ini"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[Bot1]\nUsername=alpha\nPassword=pw-one\nServer=" + server1 +
                "\nHome=Idle Lounge\nInterval=60000\n[Bot2]\nUsername=beta\nPassword=pw-two\nServer=" + server2 +
                "\nHome=Idle Lounge\nInterval=60000\n");
        f.close();
        w = std::make_unique<frmBot>(dir.filePath("Config.ini"), [this] { ended = true; });
        w->Form_Load();
        return QTest::qWaitFor([&] { return peer1->loggedIn() && peer2->loggedIn(); }, kLoginWaitMs) &&
               QTest::qWaitFor([&] { return connected(kBot1) && connected(kBot2); }, kLoginWaitMs);
    }
    RichTextPane& pane(BotSlot slot)
    {
        return *w->findChild<RichTextPane*>(slot == kBot1 ? QStringLiteral("txtChannel")
                                                          : QStringLiteral("txtChannel2"));
    }
    bool bothPanesShow(const QString& text)
    {
        return pane(kBot1).toPlainText().contains(text) && pane(kBot2).toPlainText().contains(text);
    }
    bool connected(BotSlot slot) { return w->session(slot).socket().State() == Socket::kConnected; }

    static constexpr int kAddressBlocks = 250;
    std::unique_ptr<FloodPeer> peer1, peer2;
    QTemporaryDir dir;
    bool ended = false;
    // Last, so that the window is gone before its servers.
    std::unique_ptr<frmBot> w;
};
} // namespace

// At most 350 characters, or one entry that is longer on its own.
bool withinLengthRule(const PaneModel& pane)
{
    const auto& runs = pane.runs();
    const auto entries = std::count_if(runs.begin(), runs.end(), [](const PaneRun& run) { return run.timestampAttr; });
    return pane.length() <= 350 || entries == 1;
}

class TestHostileText : public QObject {
    Q_OBJECT
private slots:
    void survives_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(hostileCases().size()); ++i)
            QTest::newRow(hostileCases()[size_t(i)].name) << i;
    }

    void survives()
    {
        QFETCH(int, index);
        const HostileCase& hostile = hostileCases()[size_t(index)];
        Scene win;
        QVERIFY(win.start(index));
        FloodPeer& peer1 = *win.peer1;

        // The length rule must hold after every change, not only at the end.
        int longestBreach = 0;
        connect(&win.w->panes(), &ChatPanes::paneChanged, this, [&](BotSlot slot) {
            const PaneModel& pane = win.w->panes().pane(slot);
            if (!withinLengthRule(pane))
                longestBreach = std::max(longestBreach, pane.length());
        });

        const bool peakReset = resetPeakRss();
        const qint64 baselineKb = procStatusKb("self", "VmRSS").value_or(0);
        QElapsedTimer clock;
        clock.start();
        peer1.write(hostile.flood());
        const QString floodEnd = QStringLiteral("End of the flood.");
        peer1.write("\r\n" + emptyingLine() + "1019 ERROR \"" + hostile.probe + "\"\r\n1019 ERROR \"" +
                    floodEnd.toUtf8() + "\"\r\n");
        const LoopRun flood = runEventLoopUntil([&] { return win.bothPanesShow(floodEnd); }, kFloodWaitMs);
        const double seconds = double(clock.elapsed()) / 1000;
        // The kernel's counters lag by a few pages, so a flat line can read just below zero.
        const qint64 peakGrowthKb = std::max<qint64>(0, procStatusKb("self", "VmHWM").value_or(0) - baselineKb);
        const double megabytes = double(peer1.bytesWritten()) / 1e6;
        qInfo("%-34s %7.1f MB in %6.1f s (%6.1f MB/s); peak RSS growth %6.1f MB%s; "
              "largest delay of a %d ms timer %lld ms",
              hostile.name, megabytes, seconds, megabytes / seconds, double(peakGrowthKb) / 1024, peakNote(peakReset),
              kTickMs, flood.largestTimerDelayMs);

        QVERIFY2(flood.done, qPrintable("the flood never ended; pane 1 holds: " + win.pane(kBot1).toPlainText()));
        for (BotSlot slot : kBotSlots) {
            QVERIFY2(win.pane(slot).toPlainText().contains(hostile.shown),
                     qPrintable(QStringLiteral("pane %1 holds: ").arg(slot + 1) + win.pane(slot).toPlainText()));
        }
        QVERIFY(peer1.idle());
        QVERIFY(peer1.connectionOpen());
        QVERIFY(win.connected(kBot1) && win.connected(kBot2));
        QVERIFY(!win.ended);
#ifndef VEX_SANITIZED
        QVERIFY2(peakGrowthKb < kPeakGrowthBoundKb, qPrintable(QString::number(peakGrowthKb) + " KiB"));
#endif
        QVERIFY2(longestBreach == 0, qPrintable(QString::number(longestBreach)));
        QVERIFY2(flood.largestTimerDelayMs <= kLargestTimerDelayBoundMs,
                 qPrintable(QString::number(flood.largestTimerDelayMs) + " ms"));
        for (BotSlot slot : kBotSlots) {
            QVERIFY(withinLengthRule(win.w->panes().pane(slot)));
            // The widget shows no more than the model holds (it drops the CR of CR LF).
            QVERIFY(win.pane(slot).toPlainText().size() <= win.w->panes().pane(slot).length());
            const QString markup = markupFoundIn(win.pane(slot));
            QVERIFY2(markup.isEmpty(), qPrintable(QStringLiteral("pane %1 holds %2").arg(slot + 1).arg(markup)));
        }

        // Afterwards the connection works as before.
        const QString normal = QStringLiteral("That is not a valid command. Type /help or /? for more info.");
        peer1.write("1019 ERROR \"" + normal.toUtf8() + "\"\r\n");
        QVERIFY(runEventLoopUntil([&] { return win.bothPanesShow(normal); }, kLoginWaitMs).done);
        QVERIFY(win.bothPanesShow(hostile.shown));
        QVERIFY(win.connected(kBot1) && peer1.connectionOpen());
    }

    // A server that floods and then closes: its last line, still unread when the
    // close is noticed, is shown before the close is reported.
    void lastLineBeforeACloseIsShown()
    {
        Scene win;
        QVERIFY(win.start(int(hostileCases().size())));
        FloodPeer& peer1 = *win.peer1;

        const QByteArray last = "The server will shut down in 3 seconds.";
        peer1.write(shortLinesInOneWrite(100'000));
        peer1.write(emptyingLine() + "1019 ERROR \"" + last + "\"\r\n");
        peer1.closeAfterWrites();
        QVERIFY(runEventLoopUntil([&] { return paneText(win.w->panes().pane(kBot1)).endsWith("Server Closed!\r\n"); },
                                  kFloodWaitMs)
                    .done);
        static const QRegularExpression lastThenClosed(QRegularExpression::escape(last) +
                                                       "\\r\\n\\[\\d\\d:\\d\\d:\\d\\d\\] Server Closed!\\r\\n$");
        QVERIFY2(lastThenClosed.match(paneText(win.w->panes().pane(kBot1))).hasMatch(),
                 qPrintable(paneText(win.w->panes().pane(kBot1))));
        QVERIFY(paneText(win.w->panes().pane(kBot2)).endsWith(last + "\r\n"));
        QCOMPARE(win.w->session(kBot1).socket().State(), Socket::kClosed);
    }
};

QTEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
