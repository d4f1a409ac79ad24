// The tray icon's look from the accounts' phases: every account in its channel, some
// not (a stopped account counts as not), none; and none without a configuration.
#include "ui/TrayLook.h"

#include <QTest>

using Phase = AccountState::Phase;
// Lets a QTest column hold TrayLook.
Q_DECLARE_METATYPE(TrayLook)

class TestTrayLook : public QObject {
    Q_OBJECT
private slots:
    // All in channel needs a configuration and every account in kInChannel; some out needs at
    // least one in and one not; none covers everything else.
    void look_data()
    {
        QTest::addColumn<QList<Phase>>("phases");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<TrayLook>("look");
        const TrayLook all = TrayLook::kAllInChannel, some = TrayLook::kSomeOut, none = TrayLook::kNoneInChannel;
        QTest::newRow("both in their channels") << QList{Phase::kInChannel, Phase::kInChannel} << true << all;
        QTest::newRow("bot 2 logging in") << QList{Phase::kInChannel, Phase::kLoggingIn} << true << some;
        QTest::newRow("bot 1 waiting to reconnect") << QList{Phase::kWaiting, Phase::kInChannel} << true << some;
        QTest::newRow("bot 2 refused") << QList{Phase::kInChannel, Phase::kLoginRefused} << true << some;
        // A stop by the user takes the account out of its channel, so the look is some out.
        QTest::newRow("bot 2 stopped by the user") << QList{Phase::kInChannel, Phase::kStopped} << true << some;
        // With no account in its channel, every mix of other phases gives none.
        QTest::newRow("both stopped") << QList{Phase::kStopped, Phase::kStopped} << true << none;
        QTest::newRow("both logging in") << QList{Phase::kLoggingIn, Phase::kLoggingIn} << true << none;
        QTest::newRow("one waiting, one refused") << QList{Phase::kWaiting, Phase::kLoginRefused} << true << none;
        QTest::newRow("no configuration") << QList{Phase::kStopped, Phase::kStopped} << false << none;
        // Whatever the phases say, without a configuration no account is logged in.
        QTest::newRow("no configuration, phases in channel")
            << QList{Phase::kInChannel, Phase::kInChannel} << false << none;
        // An empty account list gives none, not all in channel.
        QTest::newRow("no accounts") << QList<Phase>{} << true << none;
        // One account in its channel is enough for all in channel.
        QTest::newRow("a single account in its channel") << QList{Phase::kInChannel} << true << all;
    }
    void look()
    {
        QFETCH(QList<Phase>, phases);
        QFETCH(bool, configured);
        QFETCH(TrayLook, look);
        QCOMPARE(int(trayLook(phases, configured)), int(look));
    }
};

QTEST_APPLESS_MAIN(TestTrayLook)
#include "tst_traylook.moc"
