// The status as the user and scripts read it, from plain values: the text per copy with
// its times in a zone of the test's choosing, the JSON that parses back into the same
// values, the exit statuses, and the second start's lines.
#include "control/CopyStatus.h"
#include "control/SecondStart.h"
#include "control/StatusJson.h"
#include "control/StatusText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Phase = AccountState::Phase;

namespace {
// 2026-03-04 05:06:07 UTC, shown one hour ahead.
constexpr qint64 kSinceEpochMs = 1772600767000;
// A fixed offset of 3600 seconds east of UTC, so every expected text shows kSinceEpochMs as
// 06:06:07 and the JSON as +01:00, whatever the machine's own zone.
const QTimeZone kZone = QTimeZone(3600);

// Every account gets the same server and the same since time, so rows differ only in name, phase,
// drops, share and reason; the empty default reason means no "last reason" line in the text and a
// null lastReason in the JSON.
AccountStatus account(const char* name, Phase phase, int drops = 0, double share = 1.0, const char* reason = "")
{
    AccountStatus a;
    a.name = QString::fromUtf8(name);
    a.server = QStringLiteral("192.0.2.10");
    a.phase = phase;
    a.sinceEpochMs = kSinceEpochMs;
    a.lastReason = QString::fromUtf8(reason);
    a.drops = drops;
    a.inChannelShare = share;
    return a;
}

// Marks the copy as answering; passing an empty config path gives the "no configuration file"
// text.
CopyStatus copy(qint64 pid, CopyStatus::Mode mode, QList<AccountStatus> accounts,
                const QString& config = QStringLiteral("/home/you/.config/vexalone/Config.ini"))
{
    CopyStatus c;
    c.pid = pid;
    c.answered = true;
    c.mode = mode;
    c.configFile = config;
    c.accounts = std::move(accounts);
    return c;
}

// Only the pid is set and answered keeps its default, which every row reads as a copy that does
// not answer.
CopyStatus silent(qint64 pid)
{
    CopyStatus c;
    c.pid = pid;
    return c;
}
} // namespace

// Needed so addColumn<CopyStatus> and QFETCH can carry a CopyStatus through the test data.
Q_DECLARE_METATYPE(CopyStatus)

class TestStatusFormat : public QObject {
    Q_OBJECT
private slots:
    // An account line reads name on server, state words, since time, drops with singular or
    // plural, and the in-channel percent; the indented "last reason" line appears only when the
    // reason is not empty.
    void text_data()
    {
        QTest::addColumn<CopyStatus>("copy");
        QTest::addColumn<QString>("expected");
        // 0.99876 shows as 99.8%, not 99.9%: the percent is cut after one decimal. One drop gives
        // "1 drop", none gives "0 drops".
        QTest::newRow("window, both in the channel")
            << copy(1234, CopyStatus::Mode::kWindow,
                    {account("IdlerOne", Phase::kInChannel, 1, 0.99876, "Server Closed!"),
                     account("IdlerTwo", Phase::kInChannel)})
            << "PID 1234, window, /home/you/.config/vexalone/Config.ini\n"
               "  IdlerOne on 192.0.2.10: in its channel since 2026-03-04 06:06:07; 1 drop since start; "
               "in its channel 99.8% of the time\n"
               "    last reason: Server Closed!\n"
               "  IdlerTwo on 192.0.2.10: in its channel since 2026-03-04 06:06:07; 0 drops since start; "
               "in its channel 100.0% of the time\n";
        // One account per remaining phase, each shown with its own words: logging in, waiting to
        // reconnect, login refused, stopped by the user.
        QTest::newRow("headless, every other state")
            << copy(77, CopyStatus::Mode::kHeadless,
                    {account("A", Phase::kLoggingIn, 2, 0.5),
                     account("B", Phase::kWaiting, 0, 0.0, "Connection refused"),
                     account("C", Phase::kLoginRefused, 0, 0.25, "The server did not confirm the login: \"****\""),
                     account("D", Phase::kStopped, 0, 0.999)})
            << "PID 77, headless, /home/you/.config/vexalone/Config.ini\n"
               "  A on 192.0.2.10: logging in since 2026-03-04 06:06:07; 2 drops since start; in its channel 50.0% "
               "of the time\n"
               "  B on 192.0.2.10: waiting to reconnect since 2026-03-04 06:06:07; 0 drops since start; in its "
               "channel 0.0% of the time\n"
               "    last reason: Connection refused\n"
               "  C on 192.0.2.10: login refused since 2026-03-04 06:06:07; 0 drops since start; in its channel "
               "25.0% of the time\n"
               "    last reason: The server did not confirm the login: \"****\"\n"
               "  D on 192.0.2.10: stopped by the user since 2026-03-04 06:06:07; 0 drops since start; in its "
               "channel 99.9% of the time\n";
        // An empty config path gives "no configuration file", and an empty name gives "(no
        // account)".
        QTest::newRow("no configuration, no names")
            << copy(5, CopyStatus::Mode::kWindow, {account("", Phase::kStopped, 0, 0.0)}, QString())
            << "PID 5, window, no configuration file\n"
               "  (no account) on 192.0.2.10: stopped by the user since 2026-03-04 06:06:07; 0 drops since start; "
               "in its channel 0.0% of the time\n";
        // Control characters in the name, the config path and the reason are written as \x and two
        // lowercase hex digits (ESC as \x1b, CR as \x0d, LF as \x0a), so nothing taken from a copy
        // can move the terminal's cursor or start a new line; printable characters such as "[2J"
        // stay as they are.
        QTest::newRow("control characters shown as escapes")
            << copy(6, CopyStatus::Mode::kHeadless, {account("Id\x1b[2Jler", Phase::kWaiting, 0, 0.0, "bad\r\nline")},
                    QStringLiteral("/tmp/a\nb.ini"))
            << "PID 6, headless, /tmp/a\\x0ab.ini\n"
               "  Id\\x1b[2Jler on 192.0.2.10: waiting to reconnect since 2026-03-04 06:06:07; 0 drops since start; "
               "in its channel 0.0% of the time\n"
               "    last reason: bad\\x0d\\x0aline\n";
        // A silent copy takes a single line and lists no accounts.
        QTest::newRow("no answer") << silent(999) << "PID 999: does not answer\n";
    }
    void text()
    {
        QFETCH(CopyStatus, copy);
        QFETCH(QString, expected);
        QCOMPARE(StatusText::copyText(copy, kZone), expected);
    }

    // With no copy the report is one fixed sentence. Otherwise the copies' texts are joined with
    // one blank line between them and none after the last.
    void reportTextSeparatesCopies()
    {
        StatusReport report;
        QCOMPARE(StatusText::reportText(report, kZone), QStringLiteral("No copy of vexalone runs.\n"));
        report.copies = {silent(1), silent(2)};
        QCOMPARE(StatusText::reportText(report, kZone),
                 QStringLiteral("PID 1: does not answer\n\nPID 2: does not answer\n"));
    }

    // The share is times 100 and cut to one decimal, never rounded up: 0.99999 gives 99.999, cut
    // to 99.9, where rounding would claim 100.0%.
    void percentIsCutNotRounded_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << "0.0%";
        QTest::newRow("just under all") << 0.99999 << "99.9%";
        QTest::newRow("all") << 1.0 << "100.0%";
        // A share that is exactly a tenth in decimal must still show that tenth, not the one
        // below, even though 0.999 has no exact binary value.
        QTest::newRow("a tenth exactly") << 0.999 << "99.9%";
        // 1/3 gives 33.333..., cut to 33.3.
        QTest::newRow("a third") << 1.0 / 3.0 << "33.3%";
    }
    void percentIsCutNotRounded()
    {
        QFETCH(double, share);
        QFETCH(QString, expected);
        QCOMPARE(StatusText::percent(share), expected);
    }

    // 3 when no copy runs; 0 when every copy answered and every one of its accounts is in its
    // channel; 1 in every other case the rows cover.
    void exitStatus_data()
    {
        QTest::addColumn<QList<CopyStatus>>("copies");
        QTest::addColumn<int>("expected");
        const CopyStatus allIn =
            copy(1, CopyStatus::Mode::kWindow, {account("A", Phase::kInChannel), account("B", Phase::kInChannel)});
        const CopyStatus oneOut =
            copy(2, CopyStatus::Mode::kHeadless, {account("C", Phase::kInChannel), account("D", Phase::kWaiting)});
        QTest::newRow("no copy") << QList<CopyStatus>{} << 3;
        QTest::newRow("one copy, all in") << QList<CopyStatus>{allIn} << 0;
        QTest::newRow("two copies, all in") << QList<CopyStatus>{allIn, allIn} << 0;
        QTest::newRow("one account out") << QList<CopyStatus>{allIn, oneOut} << 1;
        // Logging in counts as out of the channel, so only Phase::kInChannel passes.
        QTest::newRow("logging in is not in")
            << QList<CopyStatus>{copy(3, CopyStatus::Mode::kWindow, {account("E", Phase::kLoggingIn)})} << 1;
        QTest::newRow("a copy that does not answer") << QList<CopyStatus>{allIn, silent(4)} << 1;
        // A copy with no account at all gives 1, so an empty account list cannot count as success.
        QTest::newRow("a copy with no account") << QList<CopyStatus>{copy(5, CopyStatus::Mode::kWindow, {})} << 1;
    }
    void exitStatus()
    {
        QFETCH(QList<CopyStatus>, copies);
        QFETCH(int, expected);
        StatusReport report;
        report.copies = copies;
        QCOMPARE(report.exitStatus(), expected);
    }

    // What --status --json prints parses, names each field plainly and gives the times
    // in ISO 8601 with their offset.
    void jsonFields()
    {
        // The report holds one answering copy and one silent copy, so both shapes of a copy object
        // are checked.
        StatusReport report;
        report.copies = {copy(1234, CopyStatus::Mode::kWindow,
                              {account("IdlerOne", Phase::kWaiting, 3, 0.123456, "Connection refused"),
                               account("IdlerTwo", Phase::kInChannel)}),
                         silent(99)};
        QJsonParseError error{};
        // Parse errors are checked first, because value() on a document that failed to parse would
        // only give empty values and hide the cause.
        const QJsonDocument document = QJsonDocument::fromJson(StatusJson::reportJson(report, kZone), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray copies = document.object().value(QLatin1String("copies")).toArray();
        QCOMPARE(copies.size(), 2);
        const QJsonObject first = copies[0].toObject();
        QCOMPARE(first.value(QLatin1String("pid")).toInteger(), 1234);
        QCOMPARE(first.value(QLatin1String("answering")).toBool(), true);
        QCOMPARE(first.value(QLatin1String("mode")).toString(), QStringLiteral("window"));
        QCOMPARE(first.value(QLatin1String("config")).toString(),
                 QStringLiteral("/home/you/.config/vexalone/Config.ini"));
        const QJsonObject one = first.value(QLatin1String("accounts")).toArray()[0].toObject();
        QCOMPARE(one.value(QLatin1String("name")).toString(), QStringLiteral("IdlerOne"));
        QCOMPARE(one.value(QLatin1String("server")).toString(), QStringLiteral("192.0.2.10"));
        // state is a fixed snake_case word for scripts, and stateText is the same words as the
        // text output.
        QCOMPARE(one.value(QLatin1String("state")).toString(), QStringLiteral("waiting_to_reconnect"));
        QCOMPARE(one.value(QLatin1String("stateText")).toString(), QStringLiteral("waiting to reconnect"));
        // 05:06:07 UTC in a zone one hour ahead, with the offset written out.
        QCOMPARE(one.value(QLatin1String("since")).toString(), QStringLiteral("2026-03-04T06:06:07+01:00"));
        QCOMPARE(one.value(QLatin1String("lastReason")).toString(), QStringLiteral("Connection refused"));
        QCOMPARE(one.value(QLatin1String("drops")).toInt(), 3);
        // The JSON rounds the share to four decimals, 0.123456 to 0.1235, while the text cuts to
        // one decimal.
        QCOMPARE(one.value(QLatin1String("inChannelShare")).toDouble(), 0.1235);
        const QJsonObject two = first.value(QLatin1String("accounts")).toArray()[1].toObject();
        // An empty reason becomes JSON null, not an empty string.
        QVERIFY(two.value(QLatin1String("lastReason")).isNull());
        QCOMPARE(two.value(QLatin1String("state")).toString(), QStringLiteral("in_channel"));
        // A copy that does not answer has only pid and answering: no mode, config or accounts.
        QCOMPARE(copies[1].toObject(), (QJsonObject{{"pid", 99}, {"answering", false}}));
    }

    // A copy's answer read back gives the values it was made of; an answer with a field
    // missing or of another type gives nothing.
    void answerReadsBack()
    {
        const CopyStatus sent =
            copy(42, CopyStatus::Mode::kHeadless,
                 {account("A", Phase::kLoginRefused, 1, 0.5, "Login failed."), account("B", Phase::kStopped, 0, 0.25)});
        // copyObject and copyFromObject are inverses for valid data; copyFromObject gives an empty
        // optional for anything it cannot read.
        const std::optional<CopyStatus> read = StatusJson::copyFromObject(StatusJson::copyObject(sent, kZone));
        QVERIFY(read);
        QCOMPARE(read->pid, 42);
        QVERIFY(read->answered);
        QCOMPARE(read->mode, CopyStatus::Mode::kHeadless);
        QCOMPARE(read->configFile, sent.configFile);
        QCOMPARE(read->accounts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(read->accounts[i].name, sent.accounts[i].name);
            QCOMPARE(read->accounts[i].phase, sent.accounts[i].phase);
            // The since time survives as a whole second, because kSinceEpochMs has no milliseconds
            // and the JSON time shows none.
            QCOMPARE(read->accounts[i].sinceEpochMs, kSinceEpochMs);
            QCOMPARE(read->accounts[i].lastReason, sent.accounts[i].lastReason);
            QCOMPARE(read->accounts[i].drops, sent.accounts[i].drops);
            // Shares of 0.5 and 0.25 have at most four decimals and so survive the rounding
            // unchanged; 0.123456 would come back as 0.1235.
            QCOMPARE(read->accounts[i].inChannelShare, sent.accounts[i].inChannelShare);
        }
    }
    // field names a key of the copy object or, when the copy has no such key, of its first
    // account; an undefined value means the key is removed.
    void badAnswerReadsAsNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value"); // undefined: removed
        QTest::newRow("no pid") << "pid" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("unknown mode") << "mode" << QJsonValue("tray");
        QTest::newRow("accounts not a list") << "accounts" << QJsonValue("A");
        // A list whose element is a number, not an account object.
        QTest::newRow("an account not an object") << "accounts" << QJsonValue(QJsonArray{1});
        QTest::newRow("unknown state") << "state" << QJsonValue("dancing");
        QTest::newRow("a time that is none") << "since" << QJsonValue("yesterday");
        // A share outside the range 0 to 1 is rejected even though it is a number.
        QTest::newRow("a share above 1") << "inChannelShare" << QJsonValue(1.5);
        // A number written as a string is refused; only a JSON number is read.
        QTest::newRow("drops not a number") << "drops" << QJsonValue("3");
    }
    void badAnswerReadsAsNothing()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QJsonObject object =
            StatusJson::copyObject(copy(1, CopyStatus::Mode::kWindow, {account("A", Phase::kInChannel)}), kZone);
        // Keys that only an account has (state, since, inChannelShare, drops) go to the account;
        // pid, mode and accounts go to the copy.
        const bool ofAccount = !object.contains(field);
        // toObject returns a copy, so the edit is made on that copy and has to be written back
        // afterwards.
        QJsonObject target = ofAccount ? object.value(QLatin1String("accounts")).toArray()[0].toObject() : object;
        if (value.isUndefined())
            target.remove(field);
        else
            target.insert(field, value);
        // The edited account is put back as a new one-element array, which holds because the copy
        // was built with exactly one account.
        if (ofAccount)
            object.insert(QStringLiteral("accounts"), QJsonArray{target});
        else
            object = target;
        QVERIFY(StatusJson::copyFromObject(object) == std::nullopt);
    }

    // Two names are joined with "and", a single name stands alone, and control characters are
    // escaped as in the status text.
    void secondStartLines_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << QStringList{"Alpha", "Beta"}
                             << "vexalone: Alpha and Beta are kept logged in by a copy without a window (PID 4321).";
        QTest::newRow("one") << QStringList{"Alpha"}
                             << "vexalone: Alpha is kept logged in by a copy without a window (PID 4321).";
        QTest::newRow("a name with a control character")
            << QStringList{"Al\x1bpha", "Beta"}
            << "vexalone: Al\\x1bpha and Beta are kept logged in by a copy without a window (PID 4321).";
    }
    void secondStartLines()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, expected);
        QCOMPARE(SecondStart::keptWithoutWindowLine(accounts, 4321), expected);
        // The brought-forward line does not depend on the accounts, so each row checks it with the
        // same PID.
        QCOMPARE(SecondStart::broughtForwardLine(4321),
                 QStringLiteral("vexalone: the window of the running copy (PID 4321) was brought forward."));
    }
};

// No application object is created: the formatting needs no event loop.
QTEST_APPLESS_MAIN(TestStatusFormat)
#include "tst_statusformat.moc"
