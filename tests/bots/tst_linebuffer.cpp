/*
 * Tests LineBuffer, which splits bytes arriving in arbitrary pieces at CR LF and hands each line
 * to a callback while holding back the unfinished rest. The table rows fix the exact split: the CR
 * of each CR LF is dropped and its LF opens the next piece, and an empty first line yields no
 * piece. Two tests cut a server transcript at every byte and into random sizes, and require the
 * same pieces and rest as ReferenceLines, a byte-at-a-time model. Further tests cover the 64 KiB
 * bound on held-back bytes and clear(), including clear() called from inside the callback.
 */
#include "LineBufferProbe.h"
#include "ReferenceLines.h"
#include "bots/LineBuffer.h"

#include "ServerTranscript.h"

#include <QByteArrayList>
#include <QRandomGenerator>
#include <QTest>

class TestLineBuffer : public QObject {
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void transcriptSplitAtEveryByte();
    void transcriptInRandomArrivals();
    void longRunWithoutLineEnd_data();
    void longRunWithoutLineEnd();
    void terminatedLongLineIsWhole_data();
    void terminatedLongLineIsWhole();
    void clearStartsNewStream();
    void clearFromInsidePiece_data();
    void clearFromInsidePiece();

private:
    static QByteArrayList feed(LineBuffer& buffer, const QByteArrayList& arrivals);
};

// Copies each piece out of its QByteArrayView so the list owns its bytes; pieces from all arrivals
// come back in arrival order.
QByteArrayList TestLineBuffer::feed(LineBuffer& buffer, const QByteArrayList& arrivals)
{
    QByteArrayList pieces;
    for (const QByteArray& arrival : arrivals)
        buffer.append(arrival, [&pieces](QByteArrayView piece) { pieces.append(piece.toByteArray()); });
    return pieces;
}

// A rest held back longer than this is handed out: 64 KiB.
constexpr qsizetype kMaxRestBytes = 64 * 1024;

// What the byte-at-a-time rules give for the same arrivals: the pieces handed out and
// the rest held back.
static void compareWithReference(const QByteArrayList& arrivals, const QByteArrayList& pieces, const LineBuffer& buffer)
{
    // Only the reference is given kMaxRestBytes; LineBuffer is built without a bound, so these
    // comparisons pass only if its own bound is the same 64 KiB.
    ReferenceLines reference(kMaxRestBytes);
    for (const QByteArray& arrival : arrivals)
        reference.append(arrival);
    QCOMPARE(pieces, reference.pieces());
    QCOMPARE(heldBack(buffer), reference.rest());
}

void TestLineBuffer::pieces_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("pending");

    // The CR LF ends the line: A is handed out without it, and the LF is held back as the start of
    // the next piece.
    QTest::newRow("one line") << QByteArrayList{"A\r\n"} << QByteArrayList{"A"} << QByteArray("\n");
    QTest::newRow("two lines") << QByteArrayList{"A\r\nB\r\n"} << QByteArrayList{"A", "\nB"} << QByteArray("\n");
    QTest::newRow("unterminated") << QByteArrayList{"A"} << QByteArrayList{} << QByteArray("A");
    QTest::newRow("line in two arrivals") << QByteArrayList{"A", "B\r\n"} << QByteArrayList{"AB"} << QByteArray("\n");
    QTest::newRow("CR | LF") << QByteArrayList{"A\r", "\nB\r\n"} << QByteArrayList{"A", "\nB"} << QByteArray("\n");
    // A CR LF split across arrivals is still a line end; the empty line before it yields no piece,
    // leaving only the LF held back.
    QTest::newRow("CR | LF at the start") << QByteArrayList{"\r", "\n"} << QByteArrayList{} << QByteArray("\n");
    // A CR followed by anything but LF is ordinary data and stays in the piece.
    QTest::newRow("CR | other") << QByteArrayList{"A\r", "X\r\n"} << QByteArrayList{"A\rX"} << QByteArray("\n");
    QTest::newRow("CR LF CR LF") << QByteArrayList{"A\r\n\r\n"} << QByteArrayList{"A", "\n"} << QByteArray("\n");
    QTest::newRow("CR LF CR | LF") << QByteArrayList{"A\r\n\r", "\n"} << QByteArrayList{"A", "\n"} << QByteArray("\n");
    // Only the CR directly before the LF is dropped; the first CR is kept as the line's content.
    QTest::newRow("CR CR LF") << QByteArrayList{"\r\r\n"} << QByteArrayList{"\r"} << QByteArray("\n");
    QTest::newRow("byte by byte") << QByteArrayList{"1", "0", "\r", "\n", "2", "\r", "\n"}
                                  << QByteArrayList{"10", "\n2"} << QByteArray("\n");
    // Empty arrivals change nothing, and the trailing B waits behind its LF because no line end
    // follows it.
    QTest::newRow("empty arrivals") << QByteArrayList{"", "A\r", "", "\nB", ""} << QByteArrayList{"A"}
                                    << QByteArray("\nB");
    // With nothing arriving the rest is empty, not an LF: the LF appears only after a line end.
    QTest::newRow("nothing at all") << QByteArrayList{""} << QByteArrayList{} << QByteArray();
}

void TestLineBuffer::pieces()
{
    QFETCH(QByteArrayList, arrivals);
    LineBuffer buffer;
    const QByteArrayList pieces = feed(buffer, arrivals);
    QTEST(pieces, "expected");
    QTEST(heldBack(buffer), "pending");
    // The reference agrees with the table, so that the comparisons with it below mean something.
    compareWithReference(arrivals, pieces, buffer);
}

void TestLineBuffer::transcriptSplitAtEveryByte()
{
    const QByteArray stream = serverTranscript();
    // at runs from 0 to size inclusive, so the empty-first and empty-second splits are tried, as
    // are cuts between a CR and its LF.
    for (qsizetype at = 0; at <= stream.size(); ++at) {
        LineBuffer buffer;
        const QByteArrayList arrivals{stream.first(at), stream.sliced(at)};
        compareWithReference(arrivals, feed(buffer, arrivals), buffer);
        // A failed QCOMPARE inside compareWithReference returns only from that helper, so the loop
        // checks the failure flag to stop and name the split that broke.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("split at byte %1").arg(at)));
    }
}

void TestLineBuffer::transcriptInRandomArrivals()
{
    const QByteArray stream = serverTranscript();
    // A fixed seed makes each of the 200 rounds use the same splits on every run.
    QRandomGenerator random(20240607);
    for (int round = 0; round < 200; ++round) {
        QByteArrayList arrivals;
        for (qsizetype at = 0; at < stream.size();) {
            // Sizes from 0 to 39 include empty arrivals; qMin keeps the last slice inside the
            // stream.
            const qsizetype size = qMin(stream.size() - at, qsizetype(random.bounded(0, 40)));
            arrivals.append(stream.sliced(at, size));
            at += size;
        }
        LineBuffer buffer;
        compareWithReference(arrivals, feed(buffer, arrivals), buffer);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("round %1").arg(round)));
    }
}

void TestLineBuffer::longRunWithoutLineEnd_data()
{
    QTest::addColumn<qsizetype>("arrivalBytes");
    // Each row feeds the same bound + 1 bytes in arrivals of the given size; in the second row the
    // last byte comes alone, after exactly the bound has been held.
    QTest::newRow("one arrival") << qsizetype(kMaxRestBytes + 1);
    QTest::newRow("the bound, then one byte") << qsizetype(kMaxRestBytes);
    QTest::newRow("1000-byte arrivals") << qsizetype(1000);
    QTest::newRow("1-byte arrivals") << qsizetype(1);
}

void TestLineBuffer::longRunWithoutLineEnd()
{
    QFETCH(qsizetype, arrivalBytes);
    const qsizetype bound = kMaxRestBytes;
    QByteArray run(bound + 1, 'x');
    run[0] = '1'; // tells the pieces apart from the filler
    LineBuffer buffer;
    QByteArrayList pieces;
    const auto collect = [&pieces](QByteArrayView piece) { pieces.append(piece.toByteArray()); };
    for (qsizetype at = 0; at < run.size(); at += arrivalBytes) {
        buffer.append(QByteArrayView(run).sliced(at, qMin(arrivalBytes, run.size() - at)), collect);
        // Exactly the bound is still held; one byte more is handed out.
        if (at + arrivalBytes <= bound) {
            QVERIFY(pieces.isEmpty());
            QVERIFY(heldBack(buffer).size() <= bound);
        }
    }
    // Once the bound is passed, the whole run, including the byte that pushed it over, comes out
    // as one piece and nothing is kept.
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces[0], run);
    QVERIFY(heldBack(buffer).isEmpty());

    // Afresh, as at the start of a stream: the first line has no LF in front of it.
    buffer.append("\r\nA\r\n", collect);
    QCOMPARE(pieces, QByteArrayList({run, "\nA"}));
    buffer.append("B\r\n", collect);
    QCOMPARE(pieces.last(), QByteArray("\nB"));
}

void TestLineBuffer::terminatedLongLineIsWhole_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("in one arrival") << QByteArray();
    QTest::newRow("begun in an earlier arrival") << QByteArray("begun ");
}

void TestLineBuffer::terminatedLongLineIsWhole()
{
    // The bound is on bytes held back; a long line that ends in the same arrival is one piece.
    QFETCH(QByteArray, start);
    // Three times the bound in one arrival: the line exceeds the bound but ends before the arrival
    // does, so none of it has to be held; in the second row only "begun " is held and then joined.
    const QByteArray line(3 * kMaxRestBytes, 'y');
    LineBuffer buffer;
    const QByteArrayList pieces = feed(buffer, {start, line + "\r\nB\r\n", "C\r\n"});
    QCOMPARE(pieces, QByteArrayList({start + line, "\nB", "\nC"}));
}

void TestLineBuffer::clearStartsNewStream()
{
    LineBuffer buffer;
    // The arrival is an unterminated line, so all of it stays held until clear() drops it; B is
    // then the first line of a new stream and comes without a leading LF.
    QByteArrayList pieces = feed(buffer, {"1019 ERROR \"old"});
    buffer.clear();
    QVERIFY(heldBack(buffer).isEmpty());
    pieces += feed(buffer, {"B\r\n"});
    QCOMPARE(pieces, QByteArrayList{"B"});

    // A CR held back from the old stream does not join an LF of the new one.
    buffer.append("C\r", [](QByteArrayView) {});
    buffer.clear();
    // The LF is kept as data at the start of the new first line, so the piece is "\nD" and no line
    // C is handed out.
    QCOMPARE(feed(buffer, {"\nD\r\n"}), QByteArrayList{"\nD"});
}

void TestLineBuffer::clearFromInsidePiece_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::newRow("within one arrival") << QByteArrayList{"A\r\nB\r\nC"};
    QTest::newRow("held-back line") << QByteArrayList{"A", "\r\nB\r\nC"};
    QTest::newRow("held-back CR") << QByteArrayList{"A\r", "\nB\r\nC"};
}

void TestLineBuffer::clearFromInsidePiece()
{
    // Clearing inside the hand-out (a connection closed by a line's handler) drops the rest of
    // the arrival: it belongs to the stream that ended.
    QFETCH(QByteArrayList, arrivals);
    LineBuffer buffer;
    QByteArrayList pieces;
    for (const QByteArray& arrival : arrivals) {
        buffer.append(arrival, [&](QByteArrayView piece) {
            pieces.append(piece.toByteArray());
            // After A, the same append must not go on to hand out B or hold C, whichever of the
            // three arrival layouts the row uses.
            buffer.clear();
        });
    }
    QCOMPARE(pieces, QByteArrayList{"A"});
    QVERIFY(heldBack(buffer).isEmpty());
    // The buffer still works after being cleared from inside a callback, and D starts a fresh
    // stream with no leading LF.
    QCOMPARE(feed(buffer, {"D\r\n"}), QByteArrayList{"D"});
}

QTEST_APPLESS_MAIN(TestLineBuffer)
#include "tst_linebuffer.moc"
