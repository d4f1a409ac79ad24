// ClientLineBuffer: cutting the chat server's input into lines, bounded.
#include "tools/chatserver/ClientLineBuffer.h"

#include <QTest>

// Feeds byte chunks to a ClientLineBuffer and checks the lines it returns, the bytes it still
// holds and how many lines it drops.
class tst_ClientLineBuffer : public QObject {
    Q_OBJECT

private slots:
    void cutsLines_data();
    void cutsLines();
    void dropsOverlongLines_data();
    void dropsOverlongLines();
};

void tst_ClientLineBuffer::cutsLines_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("pending");
    QTest::newRow("crlf") << QByteArrayList{"a\r\nb\r\n"} << QByteArrayList{"a", "b"} << 0;
    // A lone LF and a lone CR each end a line; the trailing "c" has no line end yet, so it stays
    // held as 1 byte.
    QTest::newRow("lf and cr alone") << QByteArrayList{"a\nb\rc"} << QByteArrayList{"a", "b"} << 1;
    // The run of CR and LF bytes gives no empty lines; only "x" comes out.
    QTest::newRow("empty lines dropped") << QByteArrayList{"\r\n\r\n\n\rx\r\n\r\n"} << QByteArrayList{"x"} << 0;
    // The CR ends one chunk and the LF starts the next, yet no empty line appears between "abc"
    // and "def".
    QTest::newRow("split across chunks") << QByteArrayList{"ab", "c\r", "\nde", "f\r\n"} << QByteArrayList{"abc", "def"}
                                         << 0;
    QTest::newRow("byte by byte") << QByteArrayList{"h", "i", "\r", "\n"} << QByteArrayList{"hi"} << 0;
    // The explicit lengths (10 with CR LF, 8 without) are needed because the data starts with a
    // NUL, where a length-less constructor would stop.
    QTest::newRow("bytes kept") << QByteArrayList{QByteArray("\x00\xff\xe9\x03 \"q\"\r\n", 10)}
                                << QByteArrayList{QByteArray("\x00\xff\xe9\x03 \"q\"", 8)} << 0;
    QTest::newRow("no line end yet") << QByteArrayList{"partial"} << QByteArrayList{} << 7;
}

// All chunks go through one buffer in order, so a partial line carries over from one feed to the
// next.
void tst_ClientLineBuffer::cutsLines()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    QFETCH(int, pending);
    ClientLineBuffer buffer;
    QByteArrayList got;
    for (const QByteArray& chunk : chunks)
        got += buffer.feed(chunk);
    QCOMPARE(got, lines);
    QCOMPARE(buffer.pendingBytes(), pending);
    QCOMPARE(buffer.droppedLines(), 0);
}

void tst_ClientLineBuffer::dropsOverlongLines_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("dropped");
    // Limit 8 bytes.
    QTest::newRow("at the limit") << QByteArrayList{"12345678\r\n"} << QByteArrayList{"12345678"} << 0;
    // "123456789" is 9 bytes, one over the limit: that line is dropped and counted, and "ok" after
    // it still comes through.
    QTest::newRow("one over, one chunk") << QByteArrayList{"123456789\r\nok\r\n"} << QByteArrayList{"ok"} << 1;
    // After "12345" and "6789" the line is already 9 bytes; "abc" belongs to the same overlong
    // line and is discarded with it, so only one drop is counted.
    QTest::newRow("over across chunks") << QByteArrayList{"12345", "6789", "abc", "\r\nok\r\n"} << QByteArrayList{"ok"}
                                        << 1;
    // The line goes over the limit within its first chunk, and only the LF in the third chunk ends
    // it.
    QTest::newRow("over, then line end later")
        << QByteArrayList{"1234567890", "xyz", "\nok\n"} << QByteArrayList{"ok"} << 1;
}

void tst_ClientLineBuffer::dropsOverlongLines()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    QFETCH(int, dropped);
    ClientLineBuffer buffer(8);
    QByteArrayList got;
    for (const QByteArray& chunk : chunks) {
        got += buffer.feed(chunk);
        // Even in the middle of an overlong line, the buffer holds no more than 8 bytes.
        QVERIFY(buffer.pendingBytes() <= 8);
    }
    QCOMPARE(got, lines);
    QCOMPARE(buffer.droppedLines(), dropped);
}

QTEST_APPLESS_MAIN(tst_ClientLineBuffer)
#include "tst_clientlinebuffer.moc"
