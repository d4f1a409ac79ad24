/*
 * Checks SplitText, which cuts a byte string at each match of a delimiter and returns views into
 * the original text. After a match the search resumes one byte past the match's start. So a CR LF
 * split leaves the LF at the head of the next piece, matches may overlap, and empty pieces are
 * dropped. The tests cover piece lists for many inputs, check that pieces point into the text
 * itself, and check piece counts beyond 16 bits.
 */
#include "SplitTextList.h"

#include <QByteArrayList>
#include <QTest>

class TestSplitText : public QObject {
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void piecesAreViewsIntoTheText();
    void manyPieces();
};

// Copies each view into an owned QByteArray so that QCOMPARE compares text.
static QByteArrayList toList(const std::vector<QByteArrayView>& pieces)
{
    QByteArrayList list;
    for (QByteArrayView piece : pieces)
        list.append(piece.toByteArray());
    return list;
}

void TestSplitText::pieces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::addColumn<QByteArrayList>("expected");

    const QByteArray crlf = "\r\n";
    // A step of one byte past the start of a match: every piece after a CR LF keeps its LF.
    QTest::newRow("two lines") << QByteArray("A\r\nB\r\n") << crlf << QByteArrayList{"A", "\nB", "\n"};
    QTest::newRow("empty line in between") << QByteArray("A\r\n\r\nB") << crlf << QByteArrayList{"A", "\n", "\nB"};
    QTest::newRow("line end alone") << QByteArray("\r\n") << crlf << QByteArrayList{"\n"};
    QTest::newRow("no delimiter") << QByteArray("AB") << crlf << QByteArrayList{"AB"};
    QTest::newRow("empty text") << QByteArray() << crlf << QByteArrayList{};
    QTest::newRow("empty text, space") << QByteArray() << QByteArray(" ") << QByteArrayList{};
    QTest::newRow("words") << QByteArray(" 1019  ERROR") << QByteArray(" ") << QByteArrayList{"1019", "ERROR"};
    // Every piece between the spaces is empty, and empty pieces are dropped, so nothing is
    // returned.
    QTest::newRow("spaces only") << QByteArray("  ") << QByteArray(" ") << QByteArrayList{};

    QTest::newRow("delimiter at the start") << QByteArray("\r\nA") << crlf << QByteArrayList{"\nA"};
    QTest::newRow("delimiter at the end") << QByteArray("A\r\n") << crlf << QByteArrayList{"A", "\n"};
    QTest::newRow("run of line ends") << QByteArray("\r\n\r\n\r\nA") << crlf << QByteArrayList{"\n", "\n", "\nA"};
    QTest::newRow("run of spaces at both ends")
        << QByteArray("   a  b   ") << QByteArray(" ") << QByteArrayList{"a", "b"};
    QTest::newRow("lone CR and LF are text") << QByteArray("A\rB\nC\r\n") << crlf << QByteArrayList{"A\rB\nC", "\n"};
    // Only the CR directly before the LF belongs to the match; the first CR stays in the piece.
    QTest::newRow("CR before the line end") << QByteArray("A\r\r\nB") << crlf << QByteArrayList{"A\r", "\nB"};
    QTest::newRow("LF CR is no line end") << QByteArray("A\n\rB") << crlf << QByteArrayList{"A\n\rB"};
    // Matches may overlap, since the search goes on one byte after the start of the last one.
    QTest::newRow("overlapping matches") << QByteArray("xaaay") << QByteArray("aa") << QByteArrayList{"x", "ay"};
    // The piece after each <> starts with its >, and two <> in a row leave a lone >. The trailing
    // < matches nothing.
    QTest::newRow("longer delimiter") << QByteArray("a<>b<><>c<") << QByteArray("<>")
                                      << QByteArrayList{"a", ">b", ">", ">c<"};
    // With no delimiter bytes every position matches, so each piece is empty and none is kept.
    QTest::newRow("empty delimiter matches everywhere") << QByteArray("abc") << QByteArray() << QByteArrayList{};
}

void TestSplitText::pieces()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, delimiter);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(toList(SplitText(text, delimiter)), expected);
}

void TestSplitText::piecesAreViewsIntoTheText()
{
    const QByteArray text = "one\r\ntwo\r\nthree";
    const std::vector<QByteArrayView> pieces = SplitText(text, "\r\n");
    // size_t because std::vector::size returns that type and QCOMPARE needs both sides to match.
    QCOMPARE(pieces.size(), size_t(3));
    // Pointers, not strings: a piece copied elsewhere would compare equal as text.
    const auto address = [](const char* p) { return static_cast<const void*>(p); };
    QCOMPARE(address(pieces[0].data()), address(text.constData()));
    QCOMPARE(address(pieces[1].data()), address(text.constData() + 4));
    // one\r\n takes bytes 0 to 4, so the second piece starts at the LF at 4. two\r then puts the
    // next LF at 9.
    QCOMPARE(address(pieces[2].data()), address(text.constData() + 9));
    // \nthree is six bytes, so the last piece runs to the end of the text.
    QCOMPARE(pieces[2].size(), 6);
}

void TestSplitText::manyPieces()
{
    // More pieces than a 16-bit count holds, each one in its place.
    const int lineCount = 100000;
    QByteArray text;
    for (int i = 0; i < lineCount; ++i)
        text += QByteArray::number(i) + "\r\n";
    const std::vector<QByteArrayView> pieces = SplitText(text, "\r\n");
    // There is one more piece than lines, because the LF of the final CR LF forms a piece of its
    // own.
    QCOMPARE(pieces.size(), size_t(lineCount + 1));
    QCOMPARE(pieces.front().toByteArray(), QByteArray("0"));
    // Each piece after the first is the LF of the previous line end followed by that line's
    // number.
    QCOMPARE(pieces[40000].toByteArray(), QByteArray("\n40000"));
    QCOMPARE(pieces[lineCount - 1].toByteArray(), "\n" + QByteArray::number(lineCount - 1));
    QCOMPARE(pieces.back().toByteArray(), QByteArray("\n"));
}

QTEST_APPLESS_MAIN(TestSplitText)
#include "tst_splittext.moc"
