// When an account gets a desktop notice and what it says: 2 minutes out of its channel,
// a refused login at once, one notice per outage updated in place, a last one when it is
// back, nothing while the user keeps it down; and the texts, which show a server's text as
// plain text.
#include "desktop/NoticeRule.h"
#include "desktop/NoticeText.h"

#include <QTest>

#include <ctime>

using Phase = AccountState::Phase;
using Kind = NoticeRule::Notice::Kind;

namespace {
// 2023-11-14 22:13:20 UTC.
constexpr qint64 kWallAtZeroMs = 1700000000000;

// The account as the rule reads it at atMs; its outage began at outSinceMs (ignored in
// the channel and while stopped).
struct Step {
    // Times are on the test's own clock in milliseconds, 0 being kWallAtZeroMs; outSinceMs
    // defaults to 0, so a row that leaves it out is out of its channel since the clock's 0.
    qint64 atMs;
    Phase phase;
    qint64 outSinceMs = 0;
    QByteArray reason = {};
};

// What one step must show: nothing (kNone), or a notice with these texts.
struct Shown {
    // The defaults make an empty brace in the tables mean that the step must show no notice, with
    // empty summary and body.
    Kind kind = Kind::kNone;
    QString summary = {};
    QString body = {};
};

// phaseSinceMs is when the current phase began, which the loop in notices() keeps track of; the
// rule's "to" time in a back notice comes from sinceWallMs.
NoticeRule::Account accountAt(const Step& step, qint64 phaseSinceMs)
{
    NoticeRule::Account account;
    account.name = "IdlerTwo";
    account.phase = step.phase;
    account.sinceWallMs = kWallAtZeroMs + phaseSinceMs;
    // Every phase other than kInChannel counts as out here, kStopped and kLoginRefused included.
    const bool out = step.phase != Phase::kInChannel;
    account.outOfChannelForMs = out ? step.atMs - step.outSinceMs : 0;
    // Out of the channel this gives the outage's start; in it, outOfChannelForMs is 0 and this is
    // just the step's own time. For {130000, kWaiting, 10000}: out 120000 ms, so the start is the
    // zero plus 10000, shown as "Since 22:13:30.".
    account.outSinceWallMs = kWallAtZeroMs + step.atMs - account.outOfChannelForMs;
    account.lastReason = step.reason;
    return account;
}
} // namespace

// QTest columns and QFETCH need these list types registered as metatypes.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<Shown>)

class TestNoticeRule : public QObject {
    Q_OBJECT
private slots:
    void notices_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<Shown>>("shown"); // one per step

        const QString out = QStringLiteral("IdlerTwo is out of its channel");
        // The longest time out is 129999 - 10000 = 119999 ms, one short of 2 minutes, so no
        // notice; with none shown, coming back shows nothing either.
        QTest::newRow("a short outage shows nothing")
            << QList<Step>{{0, Phase::kInChannel},
                           {10000, Phase::kWaiting, 10000, "Server Closed!"},
                           {10500, Phase::kLoggingIn, 10000, "Server Closed!"},
                           {129999, Phase::kWaiting, 10000, "Connection refused"},
                           {130500, Phase::kInChannel}}
            << QList<Shown>{{}, {}, {}, {}, {}};
        // At 130000 the account has been out exactly 120000 ms, which is enough. The same state
        // again at 130000 shows nothing. The back notice's end is 131500, that is 22:15:31.5,
        // written to the second as 22:15:31.
        QTest::newRow("2 minutes out: one notice, then back")
            << QList<Step>{{10000, Phase::kWaiting, 10000, "Server Closed!"},
                           {130000, Phase::kWaiting, 10000, "Server Closed!"},
                           {130000, Phase::kWaiting, 10000, "Server Closed!"},
                           {131000, Phase::kLoggingIn, 10000, "Server Closed!"},
                           {131500, Phase::kInChannel}}
            << QList<Shown>{
                   {},
                   {Kind::kNew, out, "Since 22:13:30.\nServer Closed!"},
                   {},
                   {},
                   {Kind::kReplace, "IdlerTwo is back in its channel", "Out of it from 22:13:30 to 22:15:31."}};
        // An empty reason gives the body without a second line. A changed reason replaces the
        // notice; a phase change with the same reason, at 126000, does not.
        QTest::newRow("a new reason updates the notice in place")
            << QList<Step>{{120000, Phase::kLoggingIn, 0},
                           {125000, Phase::kWaiting, 0, "Connection refused"},
                           {126000, Phase::kLoggingIn, 0, "Connection refused"},
                           {136000, Phase::kWaiting, 0, "No answer within 10 s"},
                           {137000, Phase::kWaiting, 0, "No answer within 10 s"}}
            << QList<Shown>{{Kind::kNew, out, "Since 22:13:20."},
                            {Kind::kReplace, out, "Since 22:13:20.\nConnection refused"},
                            {},
                            {Kind::kReplace, out, "Since 22:13:20.\nNo answer within 10 s"},
                            {}};
        // The refusal's text becomes the body as it is. The second refusal with the same text
        // shows nothing; at 200000 the outage is past 2 minutes and its notice takes the refusal's
        // place; 260000 ms after 22:13:20 is 22:17:40.
        const QByteArray refusal = "The server did not confirm the login: \"Login failed.\"";
        QTest::newRow("a refused login at once, once, and back")
            << QList<Step>{{0, Phase::kLoggingIn, 0},
                           {400, Phase::kLoginRefused, 0, refusal},
                           {900, Phase::kLoggingIn, 0, refusal},
                           {1300, Phase::kLoginRefused, 0, refusal},
                           {200000, Phase::kWaiting, 0, "Connection refused"},
                           {260000, Phase::kInChannel}}
            << QList<Shown>{
                   {},
                   {Kind::kNew, "IdlerTwo: login refused", "The server did not confirm the login: \"Login failed.\""},
                   {},
                   {},
                   {Kind::kReplace, out, "Since 22:13:20.\nConnection refused"},
                   {Kind::kReplace, "IdlerTwo is back in its channel", "Out of it from 22:13:20 to 22:17:40."}};
        // With an empty reason the refusal's body falls back to a fixed sentence.
        QTest::newRow("a refusal during a notified outage replaces it")
            << QList<Step>{{121000, Phase::kWaiting, 1000, "Connection refused"},
                           {122000, Phase::kLoginRefused, 1000, ""}}
            << QList<Shown>{{Kind::kNew, out, "Since 22:13:21.\nConnection refused"},
                            {Kind::kReplace, "IdlerTwo: login refused", "The server refused the login."}};
        // Even 600000 ms stopped shows nothing.
        QTest::newRow("stopped by the user: nothing, however long")
            << QList<Step>{{0, Phase::kStopped, 0, "Connection refused"}, {600000, Phase::kStopped, 0, "x"}}
            << QList<Shown>{{}, {}};
        // The in-channel step after kStopped gets no back notice, and the next outage, 120000 ms
        // after 300000 (22:18:20), is kNew rather than a replacement.
        QTest::newRow("stopped during a notified outage: no back notice, a new one next time")
            << QList<Step>{{120000, Phase::kWaiting, 0, "a"},
                           {121000, Phase::kStopped, 0, "a"},
                           {200000, Phase::kInChannel},
                           {300000, Phase::kWaiting, 300000, "b"},
                           {420000, Phase::kWaiting, 300000, "b"}}
            << QList<Shown>{
                   {Kind::kNew, out, "Since 22:13:20.\na"}, {}, {}, {}, {Kind::kNew, out, "Since 22:18:20.\nb"}};
        // A back notice closes the outage, so a refusal afterwards starts a new notice instead of
        // replacing it.
        QTest::newRow("after a back notice, the next outage gets a notice of its own")
            << QList<Step>{{120000, Phase::kWaiting, 0, "a"},
                           {130000, Phase::kInChannel},
                           {140000, Phase::kLoginRefused, 140000, "c"}}
            << QList<Shown>{{Kind::kNew, out, "Since 22:13:20.\na"},
                            {Kind::kReplace, "IdlerTwo is back in its channel", "Out of it from 22:13:20 to 22:15:30."},
                            {Kind::kNew, "IdlerTwo: login refused", "c"}};
    }
    // One NoticeRule lives through all the steps, so what it showed at one step decides what the
    // next may show.
    void notices()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QList<Shown>, shown);
        QCOMPARE(shown.size(), steps.size());
        NoticeRule rule;
        // Starting from kStopped means a first step in another phase starts its phase at its own
        // atMs, while a first kStopped step keeps 0.
        Phase phase = Phase::kStopped;
        qint64 phaseSinceMs = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const Step& step = steps.at(i);
            // Steps repeating a phase keep its start, so that time is where the phase really
            // began.
            if (step.phase != phase) {
                phase = step.phase;
                phaseSinceMs = step.atMs;
            }
            const NoticeRule::Notice notice = rule.evaluate(accountAt(step, phaseSinceMs));
            const QByteArray where = "step " + QByteArray::number(i);
            // The step number goes into the failure message, so that a mismatch points at its row.
            QVERIFY2(notice.kind == shown.at(i).kind, where.constData());
            QCOMPARE(notice.summary, shown.at(i).summary);
            QCOMPARE(notice.body, shown.at(i).body);
        }
    }

    // The timer's next wake: the rest of the 2 minutes, and none once shown or not out.
    void nextCheck_data()
    {
        // nextMs is 120000 minus the time out while the 2-minutes notice is still to come, and -1
        // when no wake is needed: 30000 out gives 90000.
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<qint64>("outForMs");
        QTest::addColumn<qint64>("nextMs");
        QTest::newRow("waiting 30 s") << Phase::kWaiting << qint64(30000) << qint64(90000);
        QTest::newRow("logging in 0 s") << Phase::kLoggingIn << qint64(0) << qint64(120000);
        QTest::newRow("2 minutes out: its notice is shown") << Phase::kWaiting << qint64(130000) << qint64(-1);
        QTest::newRow("in the channel") << Phase::kInChannel << qint64(0) << qint64(-1);
        QTest::newRow("stopped") << Phase::kStopped << qint64(30000) << qint64(-1);
        QTest::newRow("refused: its notice is shown") << Phase::kLoginRefused << qint64(30000) << qint64(-1);
    }
    void nextCheck()
    {
        QFETCH(Phase, phase);
        QFETCH(qint64, outForMs);
        QFETCH(qint64, nextMs);
        NoticeRule rule;
        NoticeRule::Account account;
        account.phase = phase;
        account.outOfChannelForMs = outForMs;
        (void)rule.evaluate(account);
        QCOMPARE(rule.nextCheckInMs(account), nextMs);
    }

    void plainText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as it is") << QByteArray("Login failed.") << 200 << QStringLiteral("Login failed.");
        // Control characters, DEL included, become \x with two lowercase hex digits, so that the
        // escape and the line break cannot act on the text.
        QTest::newRow("control characters")
            << QByteArray("a\x1b[1m\r\nb\x7f") << 200 << QStringLiteral("a\\x1b[1m\\x0d\\x0ab\\x7f");
        // An invalid UTF-8 byte becomes U+FFFD.
        QTest::newRow("not UTF-8") << QByteArray("a\xff") << 200 << QStringLiteral("a\uFFFD");
        QTest::newRow("a bidirectional override")
            << QByteArray("ok\xe2\x80\xae!kcatta") << 200 << QStringLiteral("ok\\u202e!kcatta");
        // Text longer than maxChars is cut to maxChars and "..." is appended.
        QTest::newRow("cut") << QByteArray("abcdef") << 4 << QStringLiteral("abcd...");
        // With maxChars 3 the cut falls inside the emoji's two UTF-16 halves; the emoji is kept
        // whole instead.
        QTest::newRow("never between a surrogate pair's halves") << QByteArray("ab\xf0\x9f\x98\x80"
                                                                               "cd")
                                                                 << 3 << QStringLiteral("ab\U0001F600...");
    }
    void plainText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, maxChars);
        QTEST(NoticeText::plain(text, maxChars), "expected");
    }

    void bodyMarkup_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("markup");
        QTest::newRow("nothing to escape") << QStringLiteral("Since 12:03:10.") << QStringLiteral("Since 12:03:10.");
        // Only <, > and & are escaped; quotes stay as they are.
        QTest::newRow("a tag and a link")
            << QStringLiteral("<b>x</b> <a href=\"http://e.test/\">y</a>")
            << QStringLiteral("&lt;b&gt;x&lt;/b&gt; &lt;a href=\"http://e.test/\"&gt;y&lt;/a&gt;");
        // Each & is escaped once, entity or not, so "&amp;" reaches the server as "&amp;amp;" and
        // is shown as written.
        QTest::newRow("an entity stays text")
            << QStringLiteral("&amp; & &#60;") << QStringLiteral("&amp;amp; &amp; &amp;#60;");
    }
    void bodyMarkup()
    {
        QFETCH(QString, plain);
        QTEST(NoticeText::bodyMarkup(plain), "markup");
    }
};

int main(int argc, char* argv[])
{
    // The notices write local times; the expected ones are UTC.
    qputenv("TZ", "UTC");
    ::tzset();
    TestNoticeRule test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_noticerule.moc"
