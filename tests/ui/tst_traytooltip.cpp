// The tray tooltip: its first line as it always was, and one line per account with its
// state and since when, in local time (this test runs in a time zone of its own).
#include "ui/TrayTooltip.h"

#include <QTest>

#include <ctime>

using Phase = AccountState::Phase;
Q_DECLARE_METATYPE(TrayTooltipAccount)

namespace {
// 2026-03-04 in UTC at the given time of day, in milliseconds since the epoch.
qint64 utcMs(int hours, int minutes, int seconds = 0)
{
    constexpr qint64 kDayStartMs = 1772582400000; // 2026-03-04 00:00:00 UTC
    return kDayStartMs + ((hours * 60 + minutes) * 60 + seconds) * 1000LL;
}
} // namespace

class TestTrayTooltip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Two hours and a half west of UTC, no daylight saving: a local time that differs
        // from UTC in hours and in minutes.
        qputenv("TZ", "<-0230>+02:30");
        tzset();
    }

    void lines_data()
    {
        QTest::addColumn<QList<TrayTooltipAccount>>("accounts");
        QTest::addColumn<QString>("tip");
        QTest::newRow("both in their channels")
            << QList<TrayTooltipAccount>{{"IdlerOne", Phase::kInChannel, utcMs(15, 4)},
                                         {"IdlerTwo", Phase::kInChannel, utcMs(15, 5, 59)}}
            << "VeXaLoNe v1.4 - Bots Logged In: IdlerOne, IdlerTwo\n"
               "IdlerOne: in its channel since 12:34\n"
               "IdlerTwo: in its channel since 12:35";
        QTest::newRow("every other phase") << QList<TrayTooltipAccount>{{"IdlerOne", Phase::kLoggingIn, utcMs(2, 0)},
                                                                        {"IdlerTwo", Phase::kWaiting, utcMs(23, 59)}}
                                           << "VeXaLoNe v1.4 - Bots Logged In: IdlerOne, IdlerTwo\n"
                                              "IdlerOne: logging in since 23:30\n"
                                              "IdlerTwo: waiting to reconnect since 21:29";
        QTest::newRow("refused and stopped")
            << QList<TrayTooltipAccount>{{"IdlerOne", Phase::kLoginRefused, utcMs(9, 30)},
                                         {"IdlerTwo", Phase::kStopped, utcMs(9, 31)}}
            << "VeXaLoNe v1.4 - Bots Logged In: IdlerOne, IdlerTwo\n"
               "IdlerOne: login refused since 07:00\n"
               "IdlerTwo: stopped by the user since 07:01";
        QTest::newRow("no configuration: no names")
            << QList<TrayTooltipAccount>{{"", Phase::kStopped, utcMs(10, 0)}, {"", Phase::kStopped, utcMs(10, 0)}}
            << "VeXaLoNe v1.4 - Bots Logged In: , \n"
               "Bot #1: stopped by the user since 07:30\n"
               "Bot #2: stopped by the user since 07:30";
        // The first line is cut after 64 characters as ever; the account lines name the
        // accounts whole.
        QTest::newRow("long names") << QList<TrayTooltipAccount>{{"ABCDEFGHIJKLMNOPQRST", Phase::kInChannel,
                                                                  utcMs(12, 0)},
                                                                 {"abcdefghijklmno", Phase::kWaiting, utcMs(12, 1)}}
                                    << "VeXaLoNe v1.4 - Bots Logged In: ABCDEFGHIJKLMNOPQRST, abcdefghij\n"
                                       "ABCDEFGHIJKLMNOPQRST: in its channel since 09:30\n"
                                       "abcdefghijklmno: waiting to reconnect since 09:31";
        QTest::newRow("names in UTF-8 and Latin-1")
            << QList<TrayTooltipAccount>{{"J\xc3\xbcrgen", Phase::kInChannel, utcMs(12, 0)},
                                         {"J\xfcrgen", Phase::kInChannel, utcMs(12, 0)}}
            << QString::fromUtf8("VeXaLoNe v1.4 - Bots Logged In: Jürgen, Jürgen\n"
                                 "Jürgen: in its channel since 09:30\n"
                                 "Jürgen: in its channel since 09:30");
    }
    void lines()
    {
        QFETCH(QList<TrayTooltipAccount>, accounts);
        QFETCH(QString, tip);
        QCOMPARE(trayTooltip(accounts), tip);
    }
};

QTEST_APPLESS_MAIN(TestTrayTooltip)
#include "tst_traytooltip.moc"
