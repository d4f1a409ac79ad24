// A re-read of Config.ini against the local chat server: an account whose settings
// changed is logged out and in again with its new values, the other keeps its very
// connection; and a changed account the caller refuses stays down with its reason.
#include "bots/BotSessions.h"
#include "bots/ChangedSlots.h"
#include "bots/SessionOutput.h"
#include "bots/WatchedAccount.h"
#include "config/LoadSettings.h"
#include "platform/Timer.h"
#include "tools/chatserver/ChatServer.h"

#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWaitMs = 5000;

// The chat server on a free loopback port, and who is on which connection.
struct Server {
    // Three accounts, so a re-read can switch bot 2 to a third one; port 0 lets the system pick a
    // free port, which address() reads back after listen.
    Server()
    {
        server.addAccount("IdlerOne", "pw-one");
        server.addAccount("IdlerTwo", "pw-two");
        server.addAccount("IdlerThree", "pw-three");
        server.setFloodLimits(FloodLimits::disabled());
        ok = server.listen(QHostAddress::LocalHost, 0);
        // Each login overwrites the name's entry, so the map holds the latest connection id per
        // account and a reconnect shows as a different id.
        QObject::connect(&server, &ChatServer::nameReceived,
                         [this](int id, const QByteArray& name) { connectionOf[name] = id; });
        QObject::connect(&server, &ChatServer::clientDisconnected,
                         [this](int, const QByteArray& name) { disconnects.append(name); });
        QObject::connect(
            &server, &ChatServer::channelJoined,
            [this](const QByteArray& name, const QByteArray& channel) { joins.append(name + ' ' + channel); });
    }
    // Only valid after a successful listen, since the port comes from the server.
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(server.port()); }

    ChatServer server;
    bool ok = false;
    QHash<QByteArray, int> connectionOf;
    QByteArrayList disconnects;
    QByteArrayList joins; // "NAME CHANNEL"
};

// Every entry of each account, kept whole (a pane keeps only its latest lines).
struct Entries : SessionOutput {
    // Each entry becomes one list item, the two parts joined; the two number arguments are
    // ignored, so the checks compare text only.
    void AddChat(BotSlot slot, QByteArrayView first, qint32, QByteArrayView second, qint32) override
    {
        of[slot].append(first.toByteArray() + second.toByteArray());
    }
    // A message for both panes is appended to every slot's list, so it is counted once in each.
    void ShowOnBothPanes(QByteArrayView message) override
    {
        for (BotSlot slot : kBotSlots)
            of[slot].append(message.toByteArray());
    }
    std::array<QByteArrayList, kBotCount> of;
};

// The values of one [BotN] section; Interval defaults to the same "10000" for both bots, so a row
// changes it only when it names another value.
struct Account {
    QByteArray username;
    QByteArray password;
    QByteArray home;
    QByteArray interval = "10000";
};

bool writeConfig(const QString& path, const QByteArray& server, const Account& bot1, const Account& bot2)
{
    QByteArray text;
    for (const auto& [section, bot] : {std::pair{"Bot1", bot1}, std::pair{"Bot2", bot2}}) {
        text += QByteArray("[") + section + "]\nUsername=" + bot.username + "\nPassword=" + bot.password +
                "\nServer=" + server + "\nHome=" + bot.home + "\nInterval=" + bot.interval + '\n';
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The settings every test starts from; a row that repeats them counts as unchanged.
const Account kOne{"IdlerOne", "pw-one", "Lounge One"};
const Account kTwo{"IdlerTwo", "pw-two", "Lounge Two"};
} // namespace

// Needed so Account can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Account)

class TestBotSessions : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the new sections and the slots changedSlots must report; a different Interval
    // alone is enough to count as a change.
    void reloadReconnectsOnlyChangedAccounts_data()
    {
        QTest::addColumn<Account>("new1");
        QTest::addColumn<Account>("new2");
        QTest::addColumn<QList<BotSlot>>("changed");

        QTest::newRow("nothing changed") << kOne << kTwo << QList<BotSlot>{};
        QTest::newRow("bot 1's Home") << Account{"IdlerOne", "pw-one", "New Lounge"} << kTwo << QList<BotSlot>{kBot1};
        QTest::newRow("bot 2's account") << kOne << Account{"IdlerThree", "pw-three", "Lounge Two"}
                                         << QList<BotSlot>{kBot2};
        QTest::newRow("bot 2's Interval only")
            << kOne << Account{"IdlerTwo", "pw-two", "Lounge Two", "9000"} << QList<BotSlot>{kBot2};
        QTest::newRow("both") << Account{"IdlerOne", "pw-one", "A"} << Account{"IdlerTwo", "pw-two", "B"}
                              << QList<BotSlot>{kBot1, kBot2};
    }
    void reloadReconnectsOnlyChangedAccounts()
    {
        QFETCH(Account, new1);
        QFETCH(Account, new2);
        QFETCH(QList<BotSlot>, changed);
        Server s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Config.ini"));
        QVERIFY(writeConfig(ini, s.address(), kOne, kTwo));
        Entries entries;
        BotSessions bots(ini, entries);
        bots.start();
        // Both homes must be joined before the connection ids are taken, or a late first login
        // would look like a reconnect.
        QTRY_VERIFY_WITH_TIMEOUT(s.joins.contains("IdlerOne Lounge One") && s.joins.contains("IdlerTwo Lounge Two"),
                                 kWaitMs);
        const QHash<QByteArray, int> before = s.connectionOf;
        // Cleared so that only joins made after the re-read satisfy the waits below.
        s.joins.clear();

        QVERIFY(writeConfig(ini, s.address(), new1, new2));
        const Settings reread = LoadSettings(ini);
        // The change set is checked against the row before reload acts on it, so a wrong set fails
        // here rather than as a missing reconnect.
        QCOMPARE(changedSlots(bots.settings(), reread), changed);
        bots.reload(reread, changed);

        // Indexed by slot, in the same order as kBotSlots.
        const Account accounts[] = {new1, new2};
        const Account old[] = {kOne, kTwo};
        for (BotSlot slot : changed) {
            const Account& now = accounts[slot];
            QTRY_VERIFY_WITH_TIMEOUT(s.joins.contains(now.username + ' ' + now.home), kWaitMs);
            QVERIFY(s.disconnects.contains(old[slot].username));
            // A new connection id proves the account was logged out and in again, not merely told
            // its new values.
            QVERIFY(s.connectionOf.value(now.username) != before.value(old[slot].username));
            QVERIFY(bots[slot].isLoggedIn());
            const QByteArrayList& lines = entries.of[slot];
            // The notice must not be the first entry, and a Connected! must follow it, so the
            // reconnect came after the re-read.
            const qsizetype reloadLine = lines.indexOf("INFO: Config.ini re-read: new settings, reconnecting...\r\n");
            QVERIFY2(reloadLine > 0 && lines.lastIndexOf("INFO: Connected!\r\n") > reloadLine,
                     lines.join().constData());
            QCOMPARE(lines.count("INFO: Config.ini re-read: new settings, reconnecting...\r\n"), 1);
            QCOMPARE(lines.count("INFO: Config.ini re-read: no change\r\n"), 0);
        }
        // An unchanged slot keeps its very connection: no disconnect, the same id, one no-change
        // notice and only its first Connected!.
        for (BotSlot slot : kBotSlots) {
            if (changed.contains(slot))
                continue;
            const QByteArray name = old[slot].username;
            QVERIFY2(!s.disconnects.contains(name), s.disconnects.join(", ").constData());
            QCOMPARE(s.connectionOf.value(name), before.value(name));
            QVERIFY(bots[slot].isLoggedIn());
            const QByteArrayList& lines = entries.of[slot];
            QVERIFY2(lines.count("INFO: Config.ini re-read: no change\r\n") == 1, lines.join().constData());
            QCOMPARE(lines.count("INFO: Connected!\r\n"), 1);
        }
        // After the reload the sessions hold the re-read values, so comparing again finds nothing
        // changed.
        QVERIFY(changedSlots(bots.settings(), reread).isEmpty());
    }

    // The seam for an account that may not log in under its new values: it is left
    // down with the reason, and keeps the values it had; the other is not disturbed.
    // Bot 2's new password is masked also on bot 1's connection, which the re-read left
    // alone: a server error there reaches both panes.
    void reloadMasksTheNewPasswordOnAConnectionThatStays()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Config.ini"));
        QVERIFY(writeConfig(ini, s.address(), kOne, kTwo));
        Entries entries;
        BotSessions bots(ini, entries);
        bots.start();
        // Only bot 1's join is awaited; bot 1 is the connection that stays and carries the server
        // line below.
        QTRY_VERIFY_WITH_TIMEOUT(s.joins.contains("IdlerOne Lounge One"), kWaitMs);

        const Account newTwo{"IdlerTwo", "new-secret-two", "Lounge Two"};
        QVERIFY(writeConfig(ini, s.address(), kOne, newTwo));
        const Settings reread = LoadSettings(ini);
        // Only the password differs, so only bot 2 is in the change set and bot 1's connection is
        // left as it was.
        bots.reload(reread, changedSlots(bots.settings(), reread));
        // A server error on bot 1's connection quoting bot 2's new password; it must arrive masked
        // as "****", and in neither slot's entries in clear.
        QVERIFY(s.server.sendRaw("IdlerOne", "1019 ERROR \"you typed new-secret-two\"\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(entries.of[kBot1].contains("you typed ****"), kWaitMs);
        for (BotSlot slot : kBotSlots)
            QVERIFY2(!entries.of[slot].join().contains("new-secret-two"), entries.of[slot].join().constData());
    }

    void refusedChangedAccountStaysDown()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Config.ini"));
        QVERIFY(writeConfig(ini, s.address(), kOne, kTwo));
        Entries entries;
        BotSessions bots(ini, entries);
        bots.start();
        QTRY_VERIFY_WITH_TIMEOUT(s.joins.contains("IdlerOne Lounge One") && s.joins.contains("IdlerTwo Lounge Two"),
                                 kWaitMs);

        QVERIFY(writeConfig(ini, s.address(), kOne, Account{"IdlerThree", "pw-three", "Lounge Two"}));
        const Settings reread = LoadSettings(ini);
        // Marked before the reload, and the reload is given no changed slots; bot 2 is still
        // logged out, its watchdog stopped, and it keeps its old values.
        bots.leaveDown(kBot2, "IdlerThree is in use by another copy.");
        bots.reload(reread, {});

        QTRY_VERIFY_WITH_TIMEOUT(s.disconnects.contains("IdlerTwo"), kWaitMs);
        QVERIFY(!bots[kBot2].isLoggedIn());
        QVERIFY(!bots[kBot2].watchdog().Enabled());
        // The refused values are not taken: bot 2's settings still name IdlerTwo.
        QCOMPARE(bots.settings().bots[kBot2].Username, QByteArray("IdlerTwo"));
        const QByteArrayList& lines2 = entries.of[kBot2];
        QVERIFY2(lines2.endsWith("IdlerThree is in use by another copy.\r\n"), lines2.join().constData());
        // The refusal reason replaces the re-read notice for this slot.
        QVERIFY(!lines2.join().contains("re-read"));
        QVERIFY(!s.disconnects.contains("IdlerOne"));
        QVERIFY(bots[kBot1].isLoggedIn());
        QCOMPARE(entries.of[kBot1].count("INFO: Config.ini re-read: no change\r\n"), 1);
        // IdlerThree never logged in, and IdlerOne's login was untouched.
        QCOMPARE(s.server.loggedInNames(), QByteArrayList{"IdlerOne"});
    }

    // What the service manager's line and the notices call each account: its name as the
    // settings give it now, or its slot's label; and its own session's state.
    void watchedAccountsFollowTheSettings()
    {
        Server s;
        QVERIFY2(s.ok, qPrintable(s.server.errorString()));
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Config.ini"));
        // Bot 2 has an empty Username, so its name falls back to the slot's label.
        QVERIFY(writeConfig(ini, s.address(), kOne, Account{"", "pw-two", "Lounge Two"}));
        Entries entries;
        BotSessions bots(ini, entries);
        // Taken before start; each entry points at its session's own state object.
        const QList<WatchedAccount> watched = watchedAccounts(bots);
        QCOMPARE(watched.size(), 2);
        QCOMPARE(watched[0].state, &bots[kBot1].state());
        QCOMPARE(watched[1].state, &bots[kBot2].state());
        bots.start();
        QCOMPARE(watched[0].name(), QByteArray("IdlerOne"));
        QCOMPARE(watched[1].name(), QByteArray("Bot #2"));

        QVERIFY(writeConfig(ini, s.address(), Account{"IdlerThree", "pw-three", "Lounge One"}, kTwo));
        // The list fetched earlier follows the new settings without being fetched again.
        bots.reload(LoadSettings(ini), {kBot1, kBot2});
        QCOMPARE(watched[0].name(), QByteArray("IdlerThree"));
        QCOMPARE(watched[1].name(), QByteArray("IdlerTwo"));
    }
};

QTEST_GUILESS_MAIN(TestBotSessions)
#include "tst_botsessions.moc"
