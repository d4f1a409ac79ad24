// Standard output that never waits: lines go out whole and in order while the reader
// keeps up; a reader that stops gets at most 1 MiB kept for it, then whole lines are
// dropped and one line counts them once it reads again; a reader that has gone costs
// nothing; and the descriptor shared with other processes is never made non-blocking.
#include "output/ConsoleStream.h"

#include <QByteArrayList>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 10000;
constexpr qsizetype kOneMiB = 1024 * 1024;

// Two connected descriptors, ours to write and the reader's, by kind.
struct Channel {
    explicit Channel(const QByteArray& kind)
    {
        int fds[2] = {-1, -1};
        ok = kind == "pipe" ? ::pipe(fds) == 0 : ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0;
        readFd = fds[0];
        writeFd = fds[1];
        // The reader's own end: a test that drains must not block.
        ok = ok && ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK) == 0;
    }
    ~Channel()
    {
        closeReader();
        if (writeFd >= 0)
            ::close(writeFd);
    }
    void closeReader()
    {
        if (readFd >= 0)
            ::close(readFd);
        readFd = -1;
    }
    // Everything that can be read now.
    QByteArray readNow()
    {
        QByteArray bytes;
        char chunk[65536];
        for (ssize_t count; (count = ::read(readFd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, count);
        return bytes;
    }
    bool writerIsBlocking() const { return (::fcntl(writeFd, F_GETFL) & O_NONBLOCK) == 0; }

    int readFd = -1;
    int writeFd = -1;
    bool ok = false;
};

// Line number i, 100 bytes with its line feed.
QByteArray numbered(int i)
{
    const QByteArray head = "line " + QByteArray::number(i) + ' ';
    return head + QByteArray(99 - head.size(), 'x') + '\n';
}
} // namespace

class TestConsoleStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the program has it: a reader that has gone fails the write.
        ::signal(SIGPIPE, SIG_IGN);
    }

    void kinds_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("pipe") << QByteArray("pipe");
        QTest::newRow("socket, as the journal's") << QByteArray("socket");
    }

    void readerKeepingUpGetsEveryLine_data() { kinds_data(); }
    void readerKeepingUpGetsEveryLine()
    {
        QFETCH(QByteArray, kind);
        Channel channel(kind);
        QVERIFY(channel.ok);
        ConsoleStream stream(channel.writeFd);
        QByteArray expected;
        QByteArray received;
        for (int i = 0; i < 5000; ++i) {
            stream.writeLine(numbered(i));
            expected += numbered(i);
            if (i % 100 == 99)
                received += channel.readNow();
        }
        received += channel.readNow();
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
        QCOMPARE(stream.waitingBytes(), 0);
        QCOMPARE(stream.droppedLines(), 0);
    }

    // The reader stops for 2 MB of lines: writing never waits, at most 1 MiB is kept,
    // the rest is dropped as whole lines; when it reads again it gets what was kept,
    // then the count, then the lines written after.
    void stalledReaderGetsTheCountOnceItReads_data() { kinds_data(); }
    void stalledReaderGetsTheCountOnceItReads()
    {
        QFETCH(QByteArray, kind);
        Channel channel(kind);
        QVERIFY(channel.ok);
        ConsoleStream stream(channel.writeFd);
        constexpr int kLines = 20000;
        qsizetype mostWaiting = 0;
        for (int i = 0; i < kLines; ++i) {
            stream.writeLine(numbered(i));
            mostWaiting = std::max(mostWaiting, stream.waitingBytes());
        }
        QVERIFY2(mostWaiting <= kOneMiB, QByteArray::number(mostWaiting).constData());
        QVERIFY2(mostWaiting > kOneMiB - 100, QByteArray::number(mostWaiting).constData());
        QVERIFY(stream.droppedLines() > 0);
        QVERIFY2(channel.writerIsBlocking(), "the shared descriptor was made non-blocking");

        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += channel.readNow();
                return received.contains(" dropped: standard output was not being read.\n");
            },
            kWaitMs));
        QCOMPARE(stream.waitingBytes(), 0);
        stream.writeLine(numbered(kLines));
        received += channel.readNow();

        QByteArrayList lines = received.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // only whole lines
        const qsizetype kept = lines.size() - 2;
        for (int i = 0; i < kept; ++i)
            QCOMPARE(lines.at(i) + '\n', numbered(i));
        QCOMPARE(lines.at(kept), "vexalone: " + QByteArray::number(kLines - kept) +
                                     " lines were dropped: standard output was not being read.");
        QCOMPARE(lines.at(kept + 1) + '\n', numbered(kLines));
        QCOMPARE(stream.droppedLines(), 0);
    }

    // Neither a pipe, a terminal nor a socket: written after poll() says it may be.
    void regularFileGetsEveryLine()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        QByteArray expected;
        {
            ConsoleStream stream(file.handle());
            for (int i = 0; i < 2000; ++i) {
                stream.writeLine(numbered(i));
                expected += numbered(i);
            }
            QCOMPARE(stream.waitingBytes(), 0);
        }
        file.seek(0);
        QVERIFY(file.readAll() == expected);
    }

    void lineLongerThanTheBufferIsCountedAtOnce()
    {
        Channel channel("pipe");
        QVERIFY(channel.ok);
        ConsoleStream stream(channel.writeFd);
        stream.writeLine(QByteArray(kOneMiB + 1, 'x'));
        stream.writeLine("after\n");
        QCOMPARE(channel.readNow(),
                 QByteArray("vexalone: 1 line was dropped: standard output was not being read.\nafter\n"));
    }

    // Also with lines waiting: they are given up, and nothing more waits.
    void readerThatHasGoneCostsNothing_data() { kinds_data(); }
    void readerThatHasGoneCostsNothing()
    {
        QFETCH(QByteArray, kind);
        Channel channel(kind);
        QVERIFY(channel.ok);
        ConsoleStream stream(channel.writeFd);
        for (int i = 0; i < 3000; ++i)
            stream.writeLine(numbered(i));
        QVERIFY(stream.waitingBytes() > 0);
        channel.closeReader();
        QTRY_COMPARE_WITH_TIMEOUT(stream.waitingBytes(), 0, kWaitMs);
        for (int i = 0; i < 20000; ++i)
            stream.writeLine(numbered(i));
        QCOMPARE(stream.waitingBytes(), 0);
        QCOMPARE(stream.droppedLines(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConsoleStream)
#include "tst_consolestream.moc"
