// The service manager's status line: both accounts' states and since when, the reason
// where an account waits or was refused, and nothing a name or a server can send that
// would break the line or the notify protocol.
#include "service/ServiceStatusText.h"

#include <QTest>

using Phase = AccountState::Phase;
using Account = ServiceStatusText::Account;

// Registers the list of accounts as a meta-type so it can be a test data column.
Q_DECLARE_METATYPE(QList<Account>)

namespace {
// 2023-11-14 22:13:20 UTC, and 12:03:10 UTC of the next day.
constexpr qint64 kAt221320Ms = 1700000000000;
// From 22:13:20 to 12:03:10 is 13 h 49 m 50 s, that is 49790 s, so this is kAt221320Ms + 49790000.
constexpr qint64 kAt120310Ms = 1700049790000;
} // namespace

class TestServiceStatusText : public QObject {
    Q_OBJECT
private slots:
    // Each account prints as "name: phrase since HH:MM:SS", and accounts are joined by "; ". A
    // reason is shown in parentheses only for kWaiting and kLoginRefused. The first and third rows
    // show it dropped for the in-channel, logging-in and stopped phases.
    void format_data()
    {
        QTest::addColumn<QList<Account>>("accounts");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("both in the channel")
            << QList<Account>{{"IdlerOne", Phase::kInChannel, kAt120310Ms, "Connection refused"},
                              {"IdlerTwo", Phase::kInChannel, kAt221320Ms, {}}}
            << QByteArray("IdlerOne: in its channel since 12:03:10; IdlerTwo: in its channel since 22:13:20");
        QTest::newRow("one waiting, with its reason")
            << QList<Account>{{"IdlerOne", Phase::kInChannel, kAt120310Ms, {}},
                              {"IdlerTwo", Phase::kWaiting, kAt221320Ms, "Connection refused"}}
            << QByteArray("IdlerOne: in its channel since 12:03:10; "
                          "IdlerTwo: waiting to reconnect since 22:13:20 (Connection refused)");
        QTest::newRow("login refused, logging in, stopped")
            << QList<Account>{{"IdlerOne", Phase::kLoginRefused, kAt120310Ms, "Login failed."},
                              {"IdlerTwo", Phase::kLoggingIn, kAt221320Ms, "Server Closed!"},
                              {"bot2", Phase::kStopped, kAt221320Ms, "Server Closed!"}}
            << QByteArray("IdlerOne: login refused since 12:03:10 (Login failed.); "
                          "IdlerTwo: logging in since 22:13:20; bot2: stopped by the user since 22:13:20");
        // An empty reason leaves out the parentheses altogether rather than printing "()".
        QTest::newRow("waiting without a reason") << QList<Account>{{"IdlerOne", Phase::kWaiting, kAt120310Ms, {}}}
                                                  << QByteArray("IdlerOne: waiting to reconnect since 12:03:10");
        // Tab, CR, LF and ESC become \xNN in both the name and the reason. The text after "closed"
        // therefore stays inside one STATUS= value instead of starting a READY=1 line.
        QTest::newRow("a line break in a reason cannot start another assignment")
            << QList<Account>{{"Idler\tOne", Phase::kWaiting, kAt120310Ms, "closed\nREADY=1\r\x1b[31m"}}
            << QByteArray("Idler\\x09One: waiting to reconnect since 12:03:10 (closed\\x0aREADY=1\\x0d\\x1b[31m)");
        // The literal is split after "\xa9" because 'f' is a hex digit, and "\xa9fus" would
        // otherwise be read as one longer escape.
        QTest::newRow("UTF-8 is kept") << QList<Account>{{"Idl\xc3\xa9r", Phase::kWaiting, kAt120310Ms,
                                                          "r\xc3\xa9"
                                                          "fus\xc3\xa9"}}
                                       << QByteArray("Idl\xc3\xa9r: waiting to reconnect since 12:03:10 (r\xc3\xa9"
                                                     "fus\xc3\xa9)");
        // An invalid byte (0xff) and a lead byte with no continuation (0xc3 before a space) are
        // each escaped on their own.
        QTest::newRow("bytes that are not UTF-8 are escaped")
            << QList<Account>{{"Idler", Phase::kWaiting, kAt120310Ms, "bad \xff\xc3 end"}}
            << QByteArray("Idler: waiting to reconnect since 12:03:10 (bad \\xff\\xc3 end)");
    }
    void format()
    {
        QFETCH(QList<Account>, accounts);
        QFETCH(QByteArray, expected);
        // Qt::UTC makes the printed times independent of the local time zone.
        QCOMPARE(ServiceStatusText::format(accounts, Qt::UTC), expected);
    }

    // A server's long error is cut, never in the middle of a character.
    void oneLine_data()
    {
        // The "cut" row shows maxBytes bounding the input bytes kept, with "..." added past the
        // bound. The control-character row shows escapes applied after the cut, so the output can
        // be much longer than maxBytes.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("short") << QByteArray("abc") << 5 << QByteArray("abc");
        QTest::newRow("exactly the bound") << QByteArray("abcde") << 5 << QByteArray("abcde");
        QTest::newRow("cut") << QByteArray("abcdef") << 5 << QByteArray("abcde...");
        // Byte 5 would be the first half of a two-byte character, so the cut moves back to 4
        // bytes.
        QTest::newRow("cut before a two-byte character") << QByteArray("abcd\xc3\xa9") << 5 << QByteArray("abcd...");
        // The split stops "\xac" from taking "cd" as more hex digits. The three-byte character
        // fills bytes 3 to 5, so with a bound of 4 only "ab" remains.
        QTest::newRow("cut before a three-byte character") << QByteArray("ab\xe2\x82\xac"
                                                                         "cd")
                                                           << 4 << QByteArray("ab...");
        QTest::newRow("control characters after the cut do not count")
            << QByteArray("\n\n\nxyz") << 3 << QByteArray("\\x0a\\x0a\\x0a...");
        // DEL is escaped like the C0 controls, and the text is not cut because it is within the
        // bound.
        QTest::newRow("delete") << QByteArray("a\x7f") << 5 << QByteArray("a\\x7f");
        // A right-to-left override would show the rest of the line backwards in a terminal.
        QTest::newRow("a bidirectional override")
            << QByteArray("ok\xe2\x80\xae!kcatta") << 20 << QByteArray("ok\\u202e!kcatta");
        // The bytes c2 9b encode U+009B, which is escaped as a code point rather than byte by
        // byte.
        QTest::newRow("a C1 control") << QByteArray("a\xc2\x9b") << 5 << QByteArray("a\\u009b");
    }
    void oneLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, maxBytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(ServiceStatusText::oneLine(text, maxBytes), expected);
    }

    // However long and hostile the reason, the line stays bounded and one line.
    void longHostileReasonIsBounded()
    {
        // Each LF alone would escape to 4 bytes, so 400000 bytes in all. The size check and the
        // "...)" ending show the reason is cut before it is escaped and then closed.
        const QByteArray reason = QByteArray(100000, '\n');
        const QByteArray line =
            ServiceStatusText::format({{"IdlerOne", Phase::kWaiting, kAt120310Ms, reason}}, Qt::UTC);
        QVERIFY(!line.contains('\n'));
        QVERIFY2(line.size() < 1000, QByteArray::number(line.size()).constData());
        QVERIFY(line.endsWith("...)"));
    }
};

// The status text is built from plain values, so no QCoreApplication is needed.
QTEST_APPLESS_MAIN(TestServiceStatusText)
#include "tst_servicestatustext.moc"
