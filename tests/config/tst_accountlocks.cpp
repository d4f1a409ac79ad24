// One copy per account: the lock files' names, a lock held by another holder with its
// process ID, both slots naming one account, switching a slot to another account, and a
// lock whose holder was killed.
#include "FileMode.h"
#include "config/AccountLocks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using Outcome = AccountLocks::Outcome;

Q_DECLARE_METATYPE(AccountLocks::Outcome)

namespace {
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestAccountLocks : public QObject {
    Q_OBJECT
private slots:
    void fileName_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("IdlerOne") << QByteArray("192.0.2.10") << "idlerone@192.0.2.10.lock";
        QTest::newRow("another spelling of the account")
            << QByteArray("IDLERone") << QByteArray("192.0.2.10") << "idlerone@192.0.2.10.lock";
        QTest::newRow("the server as written")
            << QByteArray("IdlerOne") << QByteArray("Chat.Example.org") << "idlerone@Chat.Example.org.lock";
        QTest::newRow("host:port") << QByteArray("IdlerOne") << QByteArray("192.0.2.10:6113")
                                   << "idlerone@192.0.2.10%3A6113.lock";
        QTest::newRow("IPv6 with a port") << QByteArray("IdlerOne") << QByteArray("[2001:db8::1]:6113")
                                          << "idlerone@%5B2001%3Adb8%3A%3A1%5D%3A6113.lock";
        QTest::newRow("'@' in the account") << QByteArray("a@b") << QByteArray("c") << "a%40b@c.lock";
        QTest::newRow("'@' in the server") << QByteArray("a") << QByteArray("b@c") << "a@b%40c.lock";
        QTest::newRow("blank, slash, escape sign") << QByteArray("a b/%") << QByteArray("h") << "a%20b%2F%25@h.lock";
        QTest::newRow("'_' is not a blank") << QByteArray("a_b") << QByteArray("h") << "a_b@h.lock";
        QTest::newRow("dot names are no hidden files") << QByteArray("..") << QByteArray(".h") << "%2E.@%2Eh.lock";
        QTest::newRow("bytes past ASCII") << QByteArray("\xC3\xA9") << QByteArray("h") << "%C3%A9@h.lock";
    }
    void fileName()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, server);
        QFETCH(QString, expected);
        QCOMPARE(AccountLocks::fileName(account, server), expected);
    }

    // Values of 127 bytes each, escaped, would pass a file name's 255 bytes.
    void longValuesGiveDistinctShortNames()
    {
        const QByteArray account(127, '/');
        const QByteArray server(127, ':');
        const QString name = AccountLocks::fileName(account, server);
        QVERIFY2(name.size() <= 255 && !name.contains(QLatin1Char('/')) && name.endsWith(QStringLiteral(".lock")),
                 qPrintable(name));
        QCOMPARE(AccountLocks::fileName(account, server), name);
        QCOMPARE(AccountLocks::fileName(account, server.first(126) + ';') == name, false);
        QCOMPARE(AccountLocks::fileName(account.first(126) + '?', server) == name, false);
    }

    // Two holders in one process stand for two copies: the second is refused the account
    // they share, naming this process, and takes the others.
    void accountHeldByAnotherIsRefused_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("the same account") << QByteArray("Alpha") << QByteArray("192.0.2.10") << Outcome::HeldByOther;
        QTest::newRow("another spelling") << QByteArray("aLPHA") << QByteArray("192.0.2.10") << Outcome::HeldByOther;
        QTest::newRow("another account") << QByteArray("Gamma") << QByteArray("192.0.2.10") << Outcome::Acquired;
        QTest::newRow("another server") << QByteArray("Alpha") << QByteArray("192.0.2.11") << Outcome::Acquired;
        QTest::newRow("no account") << QByteArray() << QByteArray("192.0.2.10") << Outcome::NotNeeded;
        QTest::newRow("no server") << QByteArray("Alpha") << QByteArray() << Outcome::NotNeeded;
    }
    void accountHeldByAnotherIsRefused()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, server);
        QFETCH(Outcome, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AccountLocks first(dir.path());
        QCOMPARE(first.acquire(kBot1, "Alpha", "192.0.2.10").outcome, Outcome::Acquired);
        QCOMPARE(first.acquire(kBot2, "Beta", "192.0.2.10").outcome, Outcome::Acquired);
        const QString file = dir.filePath(QStringLiteral("alpha@192.0.2.10.lock"));
        QCOMPARE(contents(file), QByteArray::number(qint64(::getpid())) + '\n');
        QCOMPARE(modeOf(file), 0600);

        AccountLocks second(dir.path());
        const AccountLocks::Result result = second.acquire(kBot2, account, server);
        QCOMPARE(result.outcome, expected);
        QCOMPARE(result.ownerPid, expected == Outcome::HeldByOther ? qint64(::getpid()) : 0);
        QCOMPARE(second.holds(kBot2), expected == Outcome::Acquired);
        QVERIFY(first.holds(kBot1));
    }

    // Both slots of one configuration on one account: no conflict with itself, and the
    // lock stays until neither slot holds it.
    void bothSlotsShareOneAccountsLock()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AccountLocks locks(dir.path());
        QCOMPARE(locks.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        QCOMPARE(locks.acquire(kBot2, "ALPHA", "h").outcome, Outcome::Acquired);
        AccountLocks other(dir.path());
        locks.release(kBot1);
        QCOMPARE(other.acquire(kBot1, "alpha", "h").outcome, Outcome::HeldByOther);
        locks.release(kBot2);
        QCOMPARE(other.acquire(kBot1, "alpha", "h").outcome, Outcome::Acquired);
    }

    // A slot given another account (a configuration read again) takes the new lock and
    // lets the old one go; given the same one again, it keeps it.
    void slotSwitchesToAnotherAccount()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AccountLocks locks(dir.path());
        AccountLocks other(dir.path());
        QCOMPARE(locks.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        QCOMPARE(locks.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        QCOMPARE(other.acquire(kBot1, "Alpha", "h").outcome, Outcome::HeldByOther);
        QCOMPARE(locks.acquire(kBot1, "Gamma", "h").outcome, Outcome::Acquired);
        QCOMPARE(other.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        // Refused the new account, the slot keeps the one it had, which no one else gets.
        QCOMPARE(locks.acquire(kBot1, "Alpha", "h").outcome, Outcome::HeldByOther);
        QVERIFY(locks.holds(kBot1));
        QCOMPARE(other.acquire(kBot2, "Gamma", "h").outcome, Outcome::HeldByOther);
        locks.release(kBot1);
        QCOMPARE(other.acquire(kBot2, "Gamma", "h").outcome, Outcome::Acquired);
    }

    // A child takes the lock and is killed outright, as a crashed copy would be: the file
    // stays, and the next holder takes it.
    void lockOfAKilledHolderIsFree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            auto* locks = new AccountLocks(dir.path()); // never destroyed
            const char held = locks->acquire(kBot1, "Alpha", "h").outcome == Outcome::Acquired ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        const bool answered = ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        AccountLocks next(dir.path());
        const AccountLocks::Result whileAlive = next.acquire(kBot1, "Alpha", "h");
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(answered && held == 'y');
        QCOMPARE(whileAlive.outcome, Outcome::HeldByOther);
        QCOMPARE(whileAlive.ownerPid, qint64(child));

        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("alpha@h.lock"))));
        QCOMPARE(next.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        QCOMPARE(contents(dir.filePath(QStringLiteral("alpha@h.lock"))), QByteArray::number(qint64(::getpid())) + '\n');
    }

    // The folder is made as the log folder is: missing parents too, and private.
    void folderIsMadePrivateOrReportedUnavailable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("state/vexalone"));
        AccountLocks locks(folder);
        QCOMPARE(locks.acquire(kBot1, "", "h").outcome, Outcome::NotNeeded);
        QVERIFY2(!QFile::exists(folder), "a folder made for nothing to lock");
        QCOMPARE(locks.acquire(kBot1, "Alpha", "h").outcome, Outcome::Acquired);
        QCOMPARE(modeOf(folder), 0700);

        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        AccountLocks blocked(blocker.fileName() + QStringLiteral("/vexalone"));
        const AccountLocks::Result result = blocked.acquire(kBot1, "Alpha", "h");
        QCOMPARE(result.outcome, Outcome::Unavailable);
        QVERIFY2(result.error.contains(blocker.fileName()), qPrintable(result.error));
        QVERIFY(!blocked.holds(kBot1));
    }
};

QTEST_GUILESS_MAIN(TestAccountLocks)
#include "tst_accountlocks.moc"
