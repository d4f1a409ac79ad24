// The timer's Interval/Enabled model: 0 means no ticks (not a busy loop),
// disabling stops the ticks, and setting the period restarts the count.
#include "platform/Timer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class TestTimer : public QObject {
    Q_OBJECT
private slots:
    void ticksWithItsPeriod()
    {
        Timer t(20);
        QSignalSpy ticks(&t, &Timer::tick);
        QVERIFY(ticks.wait(1000));
        QVERIFY(t.isTicking());
    }

    void zeroPeriodMeansNoTicks()
    {
        Timer t(20);
        QSignalSpy ticks(&t, &Timer::tick);
        t.setInterval(0);
        QVERIFY(!t.isTicking());
        QTest::qWait(100);
        QCOMPARE(ticks.size(), 0);
        QVERIFY(t.Enabled());
    }

    void disabledStopsAndEnabledResumes()
    {
        Timer t(20);
        QSignalSpy ticks(&t, &Timer::tick);
        t.setEnabled(false);
        QTest::qWait(100);
        QCOMPARE(ticks.size(), 0);
        t.setEnabled(true);
        QVERIFY(ticks.wait(1000));
    }

    void settingThePeriodRestartsTheCount()
    {
        Timer t(150);
        QSignalSpy ticks(&t, &Timer::tick);
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        t.setInterval(150); // the next tick is one full period from now, not 50 ms
        QVERIFY(ticks.wait(1000));
        QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
    }

    void periodIsClampedToTheTimerRange()
    {
        Timer t(70000);
        QCOMPARE(t.Interval(), 65535); // the longest Interval Config.ini may give
        t.setInterval(-5);
        QCOMPARE(t.Interval(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
