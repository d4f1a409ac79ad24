/*
 * Tests IniParser, which takes bytes through feed, is ended by finish, and reports each section,
 * key and value through a callback. The helper entriesOf feeds a text whole or in slices of a
 * chosen size and records what the callback reports. The tests check that entries come in file
 * order, that where the input is split never changes the result, and how many entries very short
 * inputs give.
 */
#include "config/IniParser.h"

#include "IniFixtures.h"

#include <QTest>

namespace {

using Entry = std::tuple<QByteArray, QByteArray, QByteArray>;

// Feeds the bytes in pieces of chunkBytes (all at once when 0) and records every entry.
QList<Entry> entriesOf(QByteArrayView bytes, qsizetype chunkBytes = 0)
{
    QList<Entry> entries;
    // Each view is copied into a QByteArray, so the list owns its bytes after the parser is
    // destroyed at return.
    IniParser parser([&entries](QByteArrayView section, QByteArrayView key, QByteArrayView value) {
        entries.append({section.toByteArray(), key.toByteArray(), value.toByteArray()});
    });
    if (chunkBytes == 0)
        chunkBytes = qMax<qsizetype>(bytes.size(), 1);
    // With 10 bytes and chunkBytes 4, the feeds are 4, 4 and 2 bytes, because qMin clips the last
    // slice to what is left.
    for (qsizetype pos = 0; pos < bytes.size(); pos += chunkBytes)
        parser.feed(bytes.sliced(pos, qMin(chunkBytes, bytes.size() - pos)));
    // Called even for empty input; the "no final line feed" row needs it, since its only entry has
    // no line feed after it.
    parser.finish();
    return entries;
}

} // namespace

class TestIniParser : public QObject {
    Q_OBJECT

private slots:
    void entriesInFileOrder();
    void chunkBoundariesDoNotMatter_data();
    void chunkBoundariesDoNotMatter();
    void shortInputs_data();
    void shortInputs();
};

void TestIniParser::entriesInFileOrder()
{
    // Repeats are all reported, in file order, with names as written: choosing the first
    // occurrence and folding case are left to the caller.
    const QList<Entry> expected = {
        {"Bot1", "Username", "alice"},
        {"Bot1", "username", "bob"},
        {"bot1", "Password", ""},
        {"Bot2", "Home", "Idle Lounge"},
    };
    // Expected to be dropped are the key before any section, "no equals" and the ";Home=x"
    // comment. The quotes around Idle Lounge and the blanks around "=" are expected to be removed,
    // and the empty Password is still reported.
    QCOMPARE(entriesOf("k=before any section\n[Bot1]\nUsername=alice\nusername = bob\n"
                       "[bot1]\nPassword=\nno equals\n;Home=x\n[Bot2]\nHome=\"Idle Lounge\"\n"),
             expected);
}

void TestIniParser::chunkBoundariesDoNotMatter_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("byte-order mark and CR LF")
        << QByteArray("\xEF\xBB\xBF[Bot1]\r\nUsername = alice \r\n;c\r\nPassword=\"p w\"\r\n");
    QTest::newRow("long values and names") << "[Bot1]\nPassword=\"" + patternBytes(300) + "\"\n" +
                                                  QByteArray(300, 'k') + "=v\n" + "Home=" + patternBytes(200) +
                                                  QByteArray(40, ' ') + "\n";
    QTest::newRow("NUL bytes") << bytesOf("[B\0t]\nk\0=a\0b\nx=\0\n");
    QTest::newRow("no final line feed") << QByteArray("[Bot1]\nUsername=alice");
    QTest::newRow("header without bracket") << QByteArray("[Bot1\nUsername=alice\n[] x\nk=v");
    QTest::newRow("partial byte-order mark") << QByteArray("\xEF\xBB\n[Bot1]\nk=v\n");
}

void TestIniParser::chunkBoundariesDoNotMatter()
{
    QFETCH(QByteArray, file);
    const QList<Entry> whole = entriesOf(file);
    // Without this check, two empty results would compare equal and the row would prove nothing.
    QVERIFY(!whole.isEmpty());
    // Slices of 1 to 7 bytes put a boundary at each offset of the three-byte mark and of each CR
    // LF pair; 64 is shorter than the 300-byte lines.
    for (qsizetype chunkBytes : {1, 2, 3, 4, 5, 7, 64})
        QCOMPARE(entriesOf(file, chunkBytes), whole);
}

void TestIniParser::shortInputs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("entryCount");
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << 0;
    QTest::newRow("part of a byte-order mark") << QByteArray("\xEF\xBB") << 0;
    QTest::newRow("line feed alone") << QByteArray("\n") << 0;
    QTest::newRow("bracket alone") << QByteArray("[") << 0;
    // An empty key is expected to give no entry, while the empty section name in the next row
    // still counts.
    QTest::newRow("equals alone after a section") << QByteArray("[]\n=") << 0;
    QTest::newRow("empty key and value after an empty section") << QByteArray("[]\nk=") << 1;
}

void TestIniParser::shortInputs()
{
    QFETCH(QByteArray, file);
    QFETCH(int, entryCount);
    for (qsizetype chunkBytes : {0, 1})
        QCOMPARE(entriesOf(file, chunkBytes).size(), entryCount);
}

QTEST_APPLESS_MAIN(TestIniParser)
#include "tst_iniparser.moc"
