// The chat pane model: AddChat's entry layout, the timestamp, the length rule and
// what the pane holds when an entry would cross the limit, and how bytes are decoded.
#include "PaneModelText.h"
#include "bots/ChatColour.h"
#include "ui/AddChat.h"
#include "ui/ChatPanes.h"
#include "ui/PaneModel.h"
#include "ui/PaneText.h"

#include <QSignalSpy>
#include <QTest>

using namespace ChatColour;

namespace {
// A fixed time, so each entry's stamp is "[14:03:07] ", 11 characters.
const QTime kAt140307(14, 3, 7);

// A pane already holding exactly n characters of filler.
PaneModel paneOfLength(int n)
{
    PaneModel pane;
    pane.insertEntry({PaneRun{QString(n, u'x'), kWhite, false}});
    return pane;
}
} // namespace

// Checks what AddChat and ChatPanes put into a pane, how the pane counts its length, and how bytes
// become text.
class TestPaneModel : public QObject {
    Q_OBJECT
private slots:
    void connectedEntryLayout()
    {
        PaneModel pane;
        AddChat(pane, kAt140307, "INFO:", kTeal, " Connected!\r\n", kGreen);
        // 11 for the stamp, 5 for "INFO:" and 13 for " Connected!\r\n", with CR LF counted as two.
        QCOMPARE(pane.length(), 29);
        QCOMPARE(paneText(pane), QStringLiteral("[14:03:07] INFO: Connected!\r\n"));
        const auto& runs = pane.runs();
        QCOMPARE(runs.size(), std::size_t(3));
        QCOMPARE(runs[0].text, QStringLiteral("[14:03:07] "));
        QCOMPARE(runs[0].colour, kWhite);
        // Only the stamp run carries the timestamp attribute.
        QVERIFY(runs[0].timestampAttr);
        QCOMPARE(runs[1].colour, kTeal);
        QVERIFY(!runs[1].timestampAttr);
        QCOMPARE(runs[2].colour, kGreen);
        QVERIFY(!runs[2].timestampAttr);
    }

    void timestamp_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // Each field is padded to two digits.
        QTest::newRow("five past midnight") << QTime(0, 0, 5) << "[00:00:05] ";
        QTest::newRow("last second of the day") << QTime(23, 59, 59) << "[23:59:59] ";
        QTest::newRow("evening, 24-hour clock") << QTime(21, 5, 9) << "[21:05:09] ";
    }
    void timestamp()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(chatTimestamp(time), expected);
    }

    // An empty text adds no run, so the first entry has only stamp and text, and the second goes
    // from the stamp straight to its second text.
    void emptyTexts()
    {
        PaneModel pane;
        AddChat(pane, kAt140307, "Server Closed!\r\n", kRed, "", 0x123456);
        QCOMPARE(pane.runs().size(), std::size_t(2)); // nothing for the empty second text
        AddChat(pane, kAt140307, "", kCyan, "tail\r\n", kWhite);
        QCOMPARE(pane.runs().size(), std::size_t(4)); // timestamp straight into the second text
        QCOMPARE(pane.runs()[3].text, QStringLiteral("tail\r\n"));
    }

    // What the pane holds after an entry of an 11-character stamp, a first text and
    // a 3-character second text, from a pane of the given length: the entry is always
    // shown whole, after the older text when both fit, alone otherwise.
    void crossingTheLimit_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("after");
        QTest::addColumn<quint64>("emptied");
        const QString stamp = QStringLiteral("[14:03:07] ");
        const QString entry = stamp + "INFO:abc";
        QTest::newRow("fits: old text and whole entry") << 10 << "INFO:"
                                                        << "abc" << QString(10, u'x') + entry << quint64(0);
        // The entry is 11 + 5 + 3 = 19 characters, and 331 + 19 = 350 is still within the limit.
        QTest::newRow("exactly 350 after the entry stays") << 331 << "INFO:"
                                                           << "abc" << QString(331, u'x') + entry << quint64(0);
        // 340 + 11 = 351 is already past 350 after the stamp, so the pane is emptied and holds
        // only the entry.
        QTest::newRow("crosses at the stamp") << 340 << "INFO:"
                                              << "abc" << entry << quint64(1);
        // 339 + 11 = 350 fits, but adding "INFO:" makes 355.
        QTest::newRow("crosses in the first text") << 339 << "INFO:"
                                                   << "abc" << entry << quint64(1);
        // 339 + 11 + 5 = 350 would fit, but from 334 it is 350 after "INFO:" and 353 with "abc".
        QTest::newRow("crosses in the second text") << 334 << "INFO:"
                                                    << "abc" << entry << quint64(1);
        // The entry has 414 characters, over the limit on its own; an empty pane takes it whole
        // and is not counted as emptied.
        QTest::newRow("over 350 alone, into an empty pane: whole")
            << 0 << QString(400, u'f') << "abc" << stamp + QString(400, u'f') + "abc" << quint64(0);
        QTest::newRow("over 350 alone, after older text: emptied, then whole")
            << 10 << QString(400, u'f') << "abc" << stamp + QString(400, u'f') + "abc" << quint64(1);
    }
    void crossingTheLimit()
    {
        QFETCH(int, before);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, after);
        QFETCH(quint64, emptied);
        PaneModel pane = paneOfLength(before);
        // The texts here are ASCII, so the bytes give back the same characters.
        AddChat(pane, kAt140307, first.toUtf8(), kTeal, second.toUtf8(), kGreen);
        QCOMPARE(paneText(pane), after);
        QCOMPARE(pane.length(), int(after.size()));
        QCOMPARE(pane.emptiedCount(), emptied);
    }

    // The 414-character entry leaves the pane over the limit, so the next 26-character entry
    // empties it first.
    void entryAfterAnOversizedOneEmptiesThePane()
    {
        PaneModel pane;
        AddChat(pane, kAt140307, QByteArray(400, 'f'), kRed, {}, 0);
        AddChat(pane, kAt140307, "INFO:", kTeal, " In Home\r\n", kGreen);
        QCOMPARE(paneText(pane), QStringLiteral("[14:03:07] INFO: In Home\r\n"));
        QCOMPARE(pane.emptiedCount(), quint64(1));
    }

    void lengthCountsCrLfAsTwoAndCodePointsAsOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("chars");
        QTest::newRow("CR LF") << QByteArray("ab\r\n") << 4;
        QTest::newRow("UTF-8 two-byte") << QByteArray("\xC3\xA9") << 1;
        // The emoji takes two UTF-16 units in a QString, but the pane counts it as one character.
        QTest::newRow("UTF-8 four-byte") << QByteArray("\xF0\x9F\x98\x80") << 1;
        // 0xFF is not valid UTF-8, so each byte becomes one Latin-1 character.
        QTest::newRow("invalid byte as Latin-1") << QByteArray("a\xFFz") << 3;
    }
    void lengthCountsCrLfAsTwoAndCodePointsAsOne()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chars);
        PaneModel pane;
        pane.insertEntry({PaneRun{decodePaneBytes(bytes), kWhite, false}});
        QCOMPARE(pane.length(), chars);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("No such user.") << "No such user.";
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
        // A single invalid byte makes the whole array decode as Latin-1, not only that byte.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xE9") << QString::fromLatin1("caf\xE9");
        QTest::newRow("overlong form is not utf-8") << QByteArray("\xC0\xAF") << QString::fromLatin1("\xC0\xAF");
        QTest::newRow("surrogate is not utf-8") << QByteArray("\xED\xA0\x80") << QString::fromLatin1("\xED\xA0\x80");
        QTest::newRow("truncated sequence") << QByteArray("a\xE2\x82") << QString::fromLatin1("a\xE2\x82");
        // The explicit length 3 keeps the NUL and the "b" after it.
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString(QChar(u'a')) + QChar(0) + QChar(u'b');
        QTest::newRow("markup stays literal") << QByteArray("<b>x</b>") << "<b>x</b>";
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodePaneBytes(bytes), text);
    }

    void panesAreIndependentAndServerErrorsGoToBoth()
    {
        ChatPanes panes;
        // A fixed clock makes every stamp the same.
        panes.setClock([] { return kAt140307; });
        QSignalSpy changed(&panes, &ChatPanes::paneChanged);
        panes.AddChat(kBot2, QByteArray(335, 'y'), kWhite); // 346 chars in pane 2
        // ShowOnBothPanes adds the stamp, the text and CR LF: 14 characters, which pane 2 cannot
        // add to its 346.
        panes.ShowOnBothPanes("a");
        panes.ShowOnBothPanes("b");
        QCOMPARE(paneText(panes.pane(kBot1)), QStringLiteral("[14:03:07] a\r\n[14:03:07] b\r\n"));
        // Pane 2 emptied itself before "a", which did not fit beside its 346 characters.
        QCOMPARE(paneText(panes.pane(kBot2)), QStringLiteral("[14:03:07] a\r\n[14:03:07] b\r\n"));
        QCOMPARE(panes.pane(kBot2).emptiedCount(), quint64(1));
        QCOMPARE(panes.pane(kBot1).emptiedCount(), quint64(0));
        // Run 1 is the text after the stamp; a server error shows in red.
        QCOMPARE(panes.pane(kBot1).runs()[1].colour, kRed);
        // One signal for the AddChat and two for each ShowOnBothPanes call. The signal's argument
        // is the pane index, so 0 is pane 1.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed[1].at(0).toInt(), 0); // pane 1 before pane 2
        QCOMPARE(changed[2].at(0).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPaneModel)
#include "tst_panemodel.moc"
