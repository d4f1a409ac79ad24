// Which accounts a re-read of Config.ini reconnects: any difference in any of the five
// values of a slot, and only that slot.
#include "bots/ChangedSlots.h"

#include <QTest>

namespace {
// Both accounts share Server, Home and Interval, so a row that changes one slot's copy of a shared
// value shows that slots are compared one by one, not value by value.
const BotSettings kOne{"IdlerOne", "pw-one", "192.0.2.10", "Idle Lounge", "10000"};
const BotSettings kTwo{"IdlerTwo", "pw-two", "192.0.2.10", "Idle Lounge", "10000"};

// Takes settings by value so kOne and kTwo stay untouched; member points at one of the QByteArray
// fields, letting each row change exactly one of the five values.
BotSettings with(BotSettings settings, QByteArray BotSettings::*member, const QByteArray& value)
{
    settings.*member = value;
    return settings;
}
} // namespace

// Registers BotSettings so that QTest::addColumn and QFETCH can carry it as row data.
Q_DECLARE_METATYPE(BotSettings)

class TestChangedSlots : public QObject {
    Q_OBJECT
private slots:
    void changedSlots_data()
    {
        QTest::addColumn<BotSettings>("reread1");
        QTest::addColumn<BotSettings>("reread2");
        QTest::addColumn<QList<BotSlot>>("expected");

        // Expected lists are in slot order: the "both" row expects kBot1 before kBot2.
        const QList<BotSlot> none, first{kBot1}, second{kBot2}, both{kBot1, kBot2};
        QTest::newRow("nothing changed") << kOne << kTwo << none;
        QTest::newRow("bot 1's Username") << with(kOne, &BotSettings::Username, "IdlerUno") << kTwo << first;
        QTest::newRow("bot 1's Password") << with(kOne, &BotSettings::Password, "pw-new") << kTwo << first;
        QTest::newRow("bot 2's Server") << kOne << with(kTwo, &BotSettings::Server, "192.0.2.11") << second;
        QTest::newRow("bot 2's Home") << kOne << with(kTwo, &BotSettings::Home, "Other Lounge") << second;
        QTest::newRow("bot 2's Interval") << kOne << with(kTwo, &BotSettings::Interval, "5000") << second;
        QTest::newRow("both") << with(kOne, &BotSettings::Home, "A") << with(kTwo, &BotSettings::Password, "B") << both;
        // Values are bytes as the file holds them: no folding of case or blanks.
        QTest::newRow("case of a name") << with(kOne, &BotSettings::Username, "idlerone") << kTwo << first;
        QTest::newRow("a trailing blank") << kOne << with(kTwo, &BotSettings::Home, "Idle Lounge ") << second;
        // A default BotSettings has all five values empty, so every value differs from kTwo's and
        // only slot 2 is reported.
        QTest::newRow("section removed: all empty") << kOne << BotSettings{} << second;
        // Swapping gives each slot the other account's Username and Password, so both slots change
        // even though the same two accounts are present.
        QTest::newRow("the accounts swapped") << kTwo << kOne << both;
    }
    void changedSlots()
    {
        QFETCH(BotSettings, reread1);
        QFETCH(BotSettings, reread2);
        QFETCH(QList<BotSlot>, expected);
        // The in-use side is always kOne then kTwo; only the re-read side varies from row to row.
        const Settings inUse{{kOne, kTwo}};
        const Settings reread{{reread1, reread2}};
        QCOMPARE(::changedSlots(inUse, reread), expected);
    }
};

QTEST_APPLESS_MAIN(TestChangedSlots)
#include "tst_changedslots.moc"
