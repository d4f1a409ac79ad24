// One account's state as its session reports it: the phase and since when, the last
// reason, the drops and the time in the channel, on clocks the test sets.
#include "bots/AccountState.h"

#include <QSignalSpy>
#include <QTest>

using Phase = AccountState::Phase;

namespace {
// The reports a session makes to its account state; apply() turns each one into the matching
// AccountState call.
enum class Event { kAttempt, kConfirmed, kEnded, kRefused, kStopped, kCannotConnect, kServerError };

// One report at a time on the hand clock. The reason defaults to empty, so attempt and
// confirmation steps leave it out, and a kStopped step without text passes an empty reason.
struct Step {
    qint64 atMs;
    Event event;
    QByteArray reason = {};
};

// Clocks a test moves by hand; the wall clock runs 1,700,000,000,000 ms ahead.
struct HandClocks {
    // Both lambdas read this field on every call, so setting it between steps moves the monotonic
    // clock and the wall clock together.
    qint64 nowMs = 0;
    static constexpr qint64 kWallOffsetMs = 1700000000000;
    void install(AccountState& state)
    {
        // The lambdas capture this, so the HandClocks must outlive any clock read by the state;
        // each test declares it before the state for that reason.
        state.setClocks([this] { return nowMs; }, [this] { return nowMs + kWallOffsetMs; });
    }
};

void apply(AccountState& state, const Step& step)
{
    // Each case returns the void call directly, and every Event has a case, so no report is
    // dropped or sent twice.
    switch (step.event) {
    case Event::kAttempt:
        return state.attemptStarted();
    case Event::kConfirmed:
        return state.loginConfirmed();
    case Event::kEnded:
        return state.connectionEnded(step.reason);
    case Event::kRefused:
        return state.loginRefused(step.reason);
    case Event::kStopped:
        return state.stopped(step.reason);
    case Event::kCannotConnect:
        return state.cannotConnect(step.reason);
    case Event::kServerError:
        return state.serverError(step.reason);
    }
}
} // namespace

// Lets QList<Step> be a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class TestAccountState : public QObject {
    Q_OBJECT
private slots:
    void fresh()
    {
        HandClocks clocks;
        clocks.nowMs = 5000;
        AccountState state;
        clocks.install(state);
        QCOMPARE(state.phase(), Phase::kStopped);
        // sinceMs already reads the hand clock's 5000 although no report has come.
        QCOMPARE(state.sinceMs(), 5000);
        QCOMPARE(state.lastReason(), QByteArray());
        QCOMPARE(state.drops(), 0);
        // With no time in the channel, the share is 0.0 rather than a division by zero.
        QCOMPARE(state.inChannelShare(), 0.0);
    }

    // Each row: the reports at their times, then what the state says at endMs.
    void reports_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<qint64>("sinceMs");
        QTest::addColumn<qint64>("outOfChannelSinceMs");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<int>("drops");
        QTest::addColumn<qint64>("inChannelMs");
        QTest::addColumn<int>("changes");

        // The account was never in the channel, so outOfChannelSinceMs stays 0. One attempt gives
        // one changed signal.
        QTest::newRow("logging in") << QList<Step>{{100, Event::kAttempt}} << qint64(900) << Phase::kLoggingIn
                                    << qint64(100) << qint64(0) << QByteArray() << 0 << qint64(0) << 1;
        // The in-channel time runs up to the clock at the moment it is read: 1300 − 300 = 1000.
        QTest::newRow("in the channel, counted up to now")
            << QList<Step>{{100, Event::kAttempt}, {300, Event::kConfirmed}} << qint64(1300) << Phase::kInChannel
            << qint64(300) << qint64(0) << QByteArray() << 0 << qint64(1000) << 2;
        // Confirmed at 100 and ended at 600, so 500 ms in the channel and one drop. At 5000 the
        // account has been out of the channel for 5000 − 600 = 4400 ms.
        QTest::newRow("a lost connection is a drop and ends the time in the channel")
            << QList<Step>{{0, Event::kAttempt}, {100, Event::kConfirmed}, {600, Event::kEnded, "Server Closed!"}}
            << qint64(5000) << Phase::kWaiting << qint64(600) << qint64(600) << QByteArray("Server Closed!") << 1
            << qint64(500) << 3;
        // No confirmation came, so neither end is a drop and the out-of-channel start stays 0.
        QTest::newRow("an attempt that never got in is no drop")
            << QList<Step>{{0, Event::kAttempt},
                           {50, Event::kEnded, "Connection refused"},
                           {250, Event::kAttempt},
                           {260, Event::kEnded, "Connection refused"}}
            << qint64(1000) << Phase::kWaiting << qint64(260) << qint64(0) << QByteArray("Connection refused") << 0
            << qint64(0) << 4;
        // In the channel for (400−100) + (1300−1100) + (2600−2100) = 300 + 200 + 500 = 1000 ms.
        // Each of the eight reports gives one change.
        QTest::newRow("time in the channel adds up over logins")
            << QList<Step>{{0, Event::kAttempt},    {100, Event::kConfirmed},  {400, Event::kEnded, "a"},
                           {1000, Event::kAttempt}, {1100, Event::kConfirmed}, {1300, Event::kEnded, "b"},
                           {2000, Event::kAttempt}, {2100, Event::kConfirmed}}
            << qint64(2600) << Phase::kInChannel << qint64(2100) << qint64(1300) << QByteArray("b") << 2 << qint64(1000)
            << 8;
        QTest::newRow("a refusal stays until the next attempt")
            << QList<Step>{{0, Event::kAttempt}, {40, Event::kRefused, "The server did not confirm the login."}}
            << qint64(3000) << Phase::kLoginRefused << qint64(40) << qint64(0)
            << QByteArray("The server did not confirm the login.") << 0 << qint64(0) << 2;
        // 910 − 310 = 600 ms in the channel. A stop with an empty reason leaves "Connection
        // refused" as the last reason.
        QTest::newRow("the user's disconnect in the channel is no drop and keeps the last reason")
            << QList<Step>{{0, Event::kAttempt},
                           {10, Event::kEnded, "Connection refused"},
                           {300, Event::kAttempt},
                           {310, Event::kConfirmed},
                           {910, Event::kStopped}}
            << qint64(2000) << Phase::kStopped << qint64(910) << qint64(910) << QByteArray("Connection refused") << 0
            << qint64(600) << 5;
        // The state already starts stopped, so this report counts no change, yet it still sets the
        // reason.
        QTest::newRow("kept down with a reason")
            << QList<Step>{{0, Event::kStopped, "No Config.ini was found."}} << qint64(100) << Phase::kStopped
            << qint64(0) << qint64(0) << QByteArray("No Config.ini was found.") << 0 << qint64(0) << 0;
        // The reason changes but the phase does not, so there are 2 changes, not 3. The account
        // has been in the channel for 10 − 5 = 5 ms.
        QTest::newRow("a server error is the last reason without a change")
            << QList<Step>{{0, Event::kAttempt}, {5, Event::kConfirmed}, {7, Event::kServerError, "No such user."}}
            << qint64(10) << Phase::kInChannel << qint64(5) << qint64(0) << QByteArray("No such user.") << 0
            << qint64(5) << 2;
        // With no attempt and no login, the account goes straight to waiting at 20.
        QTest::newRow("a server no attempt can reach")
            << QList<Step>{{20, Event::kCannotConnect, "Server \"x:0\" names no valid port."}} << qint64(30)
            << Phase::kWaiting << qint64(20) << qint64(0) << QByteArray("Server \"x:0\" names no valid port.") << 0
            << qint64(0) << 1;
        // The new attempt ends the channel time at 70 (60 ms in the channel) without counting a
        // drop.
        QTest::newRow("a reconnect from the channel by the program is no drop")
            << QList<Step>{{0, Event::kAttempt}, {10, Event::kConfirmed}, {70, Event::kAttempt}} << qint64(80)
            << Phase::kLoggingIn << qint64(70) << qint64(70) << QByteArray() << 0 << qint64(60) << 3;
    }
    void reports()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(qint64, endMs);
        HandClocks clocks;
        AccountState state;
        clocks.install(state);
        // The spy is made before the first step, so every changed signal is counted.
        QSignalSpy changes(&state, &AccountState::changed);
        for (const Step& step : steps) {
            clocks.nowMs = step.atMs;
            apply(state, step);
        }
        // The clock is set to endMs before the reads, because inChannelMs and outOfChannelForMs
        // are measured against the clock when they are read.
        clocks.nowMs = endMs;
        QTEST(state.phase(), "phase");
        QTEST(state.sinceMs(), "sinceMs");
        // sinceWallMs is the same moment on the wall clock, shifted by kWallOffsetMs.
        QCOMPARE(state.sinceWallMs(), state.sinceMs() + HandClocks::kWallOffsetMs);
        QTEST(state.outOfChannelSinceMs(), "outOfChannelSinceMs");
        QFETCH(Phase, phase);
        QFETCH(qint64, outOfChannelSinceMs);
        // Zero while in the channel. Otherwise it is endMs minus the row's out-of-channel start,
        // for example 5000 − 600 in the lost-connection row.
        QCOMPARE(state.outOfChannelForMs(), phase == Phase::kInChannel ? 0 : endMs - outOfChannelSinceMs);
        QTEST(state.lastReason(), "reason");
        QTEST(state.drops(), "drops");
        QTEST(state.inChannelMs(), "inChannelMs");
        QTEST(int(changes.count()), "changes");
        // The share is in-channel time over endMs, for example 1000 / 1300 in the second row. The
        // 0.0 branch covers endMs of 0.
        QCOMPARE(state.inChannelShare(), endMs > 0 ? double(state.inChannelMs()) / double(endMs) : 0.0);
    }

    void phaseTexts_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QByteArray>("text");
        // One row for each Phase value.
        QTest::newRow("in") << Phase::kInChannel << QByteArray("in its channel");
        QTest::newRow("logging in") << Phase::kLoggingIn << QByteArray("logging in");
        QTest::newRow("waiting") << Phase::kWaiting << QByteArray("waiting to reconnect");
        QTest::newRow("refused") << Phase::kLoginRefused << QByteArray("login refused");
        QTest::newRow("stopped") << Phase::kStopped << QByteArray("stopped by the user");
    }
    void phaseTexts()
    {
        QFETCH(Phase, phase);
        // phaseText's result is wrapped in a QByteArray so it compares against the text column.
        QTEST(QByteArray(AccountState::phaseText(phase)), "text");
    }
};

// Runs the tests with a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestAccountState)
#include "tst_accountstate.moc"
