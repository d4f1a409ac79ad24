// The headless mode's lines: the format, what server text may and may not do on a
// terminal, the colours, and when colour is used at all.
#include "bots/ChatColour.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"

#include <QByteArrayList>
#include <QTest>

using namespace ChatColour;

namespace {
// A printer on a fixed clock whose lines are collected.
struct Printed {
    // The sink lambda appends each printed line to lines, and the clock always returns 09:05:07,
    // so the expected strings can spell out the timestamp. The printer captures this, so lines
    // must stay declared above printer: members are built in that order.
    explicit Printed(bool colour)
        : printer([this](QByteArrayView line) { lines.append(line.toByteArray()); }, colour,
                  [] { return QTime(9, 5, 7); })
    {}
    // Each call of the sink adds one element, so comparing the whole list checks that one entry
    // gives exactly one line.
    QByteArrayList lines;
    ConsolePrinter printer;
};
} // namespace

class TestConsolePrinter : public QObject {
    Q_OBJECT
private slots:
    // A second piece that is empty, with colour 0, makes a one-piece entry; plain is the output
    // without colour and coloured is the output with it.
    void entry_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("firstColour");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("secondColour");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("coloured");

        // The timestamp and "bot1" stay uncoloured. Each piece gets its own escape and reset, here
        // 36 for teal and 32 for green, and the final CR LF becomes a single line feed.
        QTest::newRow("status line, two pieces")
            << int(kBot1) << QByteArray("INFO:") << kTeal << QByteArray(" Connected!\r\n") << kGreen
            << QByteArray("09:05:07 bot1 INFO: Connected!\n")
            << QByteArray("09:05:07 bot1 \x1b[36mINFO:\x1b[0m\x1b[32m Connected!\x1b[0m\n");
        // The empty second piece adds no escape codes, so only the red pair (31) appears.
        QTest::newRow("one red piece, bot 2") << int(kBot2) << QByteArray("Server Closed!\r\n") << kRed << QByteArray()
                                              << 0 << QByteArray("09:05:07 bot2 Server Closed!\n")
                                              << QByteArray("09:05:07 bot2 \x1b[31mServer Closed!\x1b[0m\n");
        // White is the panes' default: on a terminal it is the terminal's own colour.
        QTest::newRow("sent line: cyan name, white text")
            << int(kBot1) << QByteArray("IdlerOne:") << kCyan << QByteArray(" hello\r\n") << kWhite
            << QByteArray("09:05:07 bot1 IdlerOne: hello\n")
            << QByteArray("09:05:07 bot1 \x1b[96mIdlerOne:\x1b[0m hello\n");
        // ESC and BEL from the server come out as literal backslash text, so they cannot clear the
        // screen or retitle the window. The printer's own colour codes still wrap the whole piece.
        QTest::newRow("escape sequences are shown, not sent")
            << int(kBot1) << QByteArray("a\x1b[2J\x1b]0;owned\x07z\r\n") << kRed << QByteArray() << 0
            << QByteArray("09:05:07 bot1 a\\x1b[2J\\x1b]0;owned\\x07z\n")
            << QByteArray("09:05:07 bot1 \x1b[31ma\\x1b[2J\\x1b]0;owned\\x07z\x1b[0m\n");
        // Explicit lengths keep the embedded NUL, which would otherwise end the literal. Each
        // control byte prints as \x and two lowercase hex digits.
        QTest::newRow("CR, LF, NUL, DEL inside: still one line")
            << int(kBot1) << QByteArray("a\rb\nc", 5) + QByteArray("\0d\x7F", 3) + "\r\n"
            << kWhite << QByteArray() << 0 << QByteArray("09:05:07 bot1 a\\x0db\\x0ac\\x00d\\x7f\n")
            << QByteArray("09:05:07 bot1 a\\x0db\\x0ac\\x00d\\x7f\n");
        // The two pieces are joined before the ending is removed. So only the final CR LF of
        // "b\r\n\r\n" goes, and the earlier ones are escaped.
        QTest::newRow("only the last CR LF ends the entry")
            << int(kBot1) << QByteArray("a\r\n") << kWhite << QByteArray("b\r\n\r\n") << kWhite
            << QByteArray("09:05:07 bot1 a\\x0d\\x0ab\\x0d\\x0a\n")
            << QByteArray("09:05:07 bot1 a\\x0d\\x0ab\\x0d\\x0a\n");
        // Tab is the one control byte shown here passing through unescaped.
        QTest::newRow("tab kept") << int(kBot1) << QByteArray("a\tb\r\n") << kWhite << QByteArray() << 0
                                  << QByteArray("09:05:07 bot1 a\tb\n") << QByteArray("09:05:07 bot1 a\tb\n");
        // \xE9 alone is not valid UTF-8, so it is read as Latin-1 é and re-encoded as C3 A9. The
        // valid C3 B3 is left as it is.
        QTest::newRow("UTF-8 kept, stray bytes as Latin-1 in UTF-8")
            << int(kBot1) << QByteArray("Sal\xC3\xB3n \xE9\r\n") << kWhite << QByteArray() << 0
            << QByteArray("09:05:07 bot1 Sal\xC3\xB3n \xC3\xA9\n")
            << QByteArray("09:05:07 bot1 Sal\xC3\xB3n \xC3\xA9\n");
        QTest::newRow("C1 controls, raw or encoded")
            << int(kBot1)
            << QByteArray("a\x9B"
                          "31m b\xC2\x85"
                          "c\r\n")
            << kWhite << QByteArray() << 0 << QByteArray("09:05:07 bot1 a\\u009b31m b\\u0085c\n")
            << QByteArray("09:05:07 bot1 a\\u009b31m b\\u0085c\n");
        // Line separator, right-to-left override and isolate characters are escaped too, so they
        // cannot break the line or reorder what follows.
        QTest::newRow("line separator and bidi override")
            << int(kBot1)
            << QByteArray("a\xE2\x80\xA8"
                          "b\xE2\x80\xAE"
                          "cba\xE2\x81\xA6"
                          "\r\n")
            << kWhite << QByteArray() << 0 << QByteArray("09:05:07 bot1 a\\u2028b\\u202ecba\\u2066\n")
            << QByteArray("09:05:07 bot1 a\\u2028b\\u202ecba\\u2066\n");
    }
    // Each row runs through a printer without colour and one with colour, and each must produce
    // exactly one line.
    void entry()
    {
        QFETCH(int, slot);
        QFETCH(QByteArray, first);
        QFETCH(int, firstColour);
        QFETCH(QByteArray, second);
        QFETCH(int, secondColour);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, coloured);
        Printed withoutColour(false), withColour(true);
        withoutColour.printer.AddChat(BotSlot(slot), first, firstColour, second, secondColour);
        withColour.printer.AddChat(BotSlot(slot), first, firstColour, second, secondColour);
        QCOMPARE(withoutColour.lines, QByteArrayList{plain});
        QCOMPARE(withColour.lines, QByteArrayList{coloured});
    }

    // Text shown on both panes becomes one line per bot, bot1 first, escaped like chat.
    void serverErrorIsOneLinePerBot()
    {
        Printed out(false);
        out.printer.ShowOnBothPanes("Your \x1b[5mmessage\x1b[0m was dropped.");
        QCOMPARE(out.lines, (QByteArrayList{"09:05:07 bot1 Your \\x1b[5mmessage\\x1b[0m was dropped.\n",
                                            "09:05:07 bot2 Your \\x1b[5mmessage\\x1b[0m was dropped.\n"}));
    }

    // A notice is a single line labelled vexalone rather than a bot, and it is red when colour is
    // on.
    void noticeIsOneLineForBoth()
    {
        Printed out(true);
        out.printer.showNotice("No configuration file: looked for /x/Config.ini.");
        QCOMPARE(out.lines,
                 QByteArrayList{"09:05:07 vexalone \x1b[31mNo configuration file: looked for /x/Config.ini.\x1b[0m\n"});
    }

    // Colour needs a terminal. Any non-empty NO_COLOR, even "0", turns it off, and so does
    // TERM=dumb; an unset TERM leaves it on.
    void colourWanted_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QByteArray>("noColor");
        QTest::addColumn<QByteArray>("term");
        QTest::addColumn<bool>("expected");
        QTest::newRow("terminal") << true << QByteArray() << QByteArray("xterm-256color") << true;
        QTest::newRow("pipe or journal") << false << QByteArray() << QByteArray("xterm") << false;
        QTest::newRow("NO_COLOR=1") << true << QByteArray("1") << QByteArray("xterm") << false;
        QTest::newRow("NO_COLOR=0 is set too") << true << QByteArray("0") << QByteArray("xterm") << false;
        QTest::newRow("NO_COLOR empty counts as unset") << true << QByteArray("") << QByteArray("xterm") << true;
        QTest::newRow("dumb terminal") << true << QByteArray() << QByteArray("dumb") << false;
        QTest::newRow("no TERM") << true << QByteArray() << QByteArray() << true;
    }
    void colourWanted()
    {
        QFETCH(bool, terminal);
        QFETCH(QByteArray, noColor);
        QFETCH(QByteArray, term);
        QFETCH(bool, expected);
        // consoleWantsColour takes its inputs as arguments, so the rows need not touch the real
        // environment or a terminal.
        QCOMPARE(consoleWantsColour(terminal, noColor, term), expected);
    }
};

QTEST_APPLESS_MAIN(TestConsolePrinter)
#include "tst_consoleprinter.moc"
