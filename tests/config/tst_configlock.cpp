// One copy per configuration: the lock file's name, a lock held by a running copy, and a
// lock left behind by a copy that died without releasing it.
#include "config/ConfigLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

// Tests ConfigLock: the shape of names built by lockFilePath, the outcomes of acquire, the owner's
// process ID, and taking over a lock whose owner is gone.
class TestConfigLock : public QObject {
    Q_OBJECT
private slots:
    void lockFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/home/u/.config/vexalone/Config.ini");
        QTest::newRow("beside the executable") << QStringLiteral("/opt/vex/Config.ini");
        QTest::newRow("blanks, slashes, dots") << QStringLiteral("/a b/../c d/.Config.ini");
        QTest::newRow("non-ASCII") << QStringLiteral("/home/\u00e9l\u00e8ve/Config.ini");
        QTest::newRow("root") << QStringLiteral("/Config.ini");
    }
    void lockFileName()
    {
        QFETCH(QString, path);
        // Only the name's shape is checked. It must sit directly in the runtime folder, start with
        // "vexalone-" and end in ".lock", whatever slashes the configuration path holds.
        const QString runtime = QStringLiteral("/run/user/1000");
        const QString name = ConfigLock::lockFilePath(runtime, path);
        QVERIFY(name.startsWith(runtime + QStringLiteral("/vexalone-")));
        QVERIFY(name.endsWith(QStringLiteral(".lock")));
        QVERIFY2(!name.mid(runtime.size() + 1).contains(QLatin1Char('/')), qPrintable(name));
        // The same path always gives the same name. One extra byte or a change of case gives a
        // different one, so unlike account names, these paths are compared with case.
        QCOMPARE(ConfigLock::lockFilePath(runtime, path), name);
        QVERIFY(ConfigLock::lockFilePath(runtime, path + QLatin1Char('x')) != name);
        QVERIFY(ConfigLock::lockFilePath(runtime, path.toUpper()) != name);
    }

    void secondLockOnTheSameFileIsRefusedWithTheOwnersPid()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = ConfigLock::lockFilePath(dir.path(), QStringLiteral("/x/Config.ini"));
        ConfigLock first(path);
        QCOMPARE(first.acquire(), ConfigLock::Outcome::Acquired);
        ConfigLock second(path);
        // Two objects in one process stand for two copies. The second is refused and reports this
        // process as the owner.
        QCOMPARE(second.acquire(), ConfigLock::Outcome::HeldByOther);
        QCOMPARE(second.ownerPid(), qint64(::getpid()));
        // Another configuration path gets its own lock file, so it is not blocked by the first.
        ConfigLock other(ConfigLock::lockFilePath(dir.path(), QStringLiteral("/y/Config.ini")));
        QCOMPARE(other.acquire(), ConfigLock::Outcome::Acquired);
    }

    void lockIsFreedWithItsOwner()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = ConfigLock::lockFilePath(dir.path(), QStringLiteral("/x/Config.ini"));
        {
            ConfigLock first(path);
            QCOMPARE(first.acquire(), ConfigLock::Outcome::Acquired);
        }
        ConfigLock second(path);
        QCOMPARE(second.acquire(), ConfigLock::Outcome::Acquired);
    }

    // A child process takes the lock and dies without releasing it, as a crashed copy
    // would: the file stays, naming a process that is gone, and the next copy takes it.
    void lockOfADeadProcessIsTakenOver()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = ConfigLock::lockFilePath(dir.path(), QStringLiteral("/x/Config.ini"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // _exit skips all destructors, so the lock file stays behind holding the child's ID.
            auto* lock = new ConfigLock(path); // never destroyed: the file stays
            ::_exit(lock->acquire() == ConfigLock::Outcome::Acquired ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The lock file's first line is the owner's process ID as decimal text.
        QCOMPARE(file.readLine().trimmed(), QByteArray::number(child));
        file.close();

        // The file is still there, but its process has ended, so acquire succeeds.
        ConfigLock next(path);
        QCOMPARE(next.acquire(), ConfigLock::Outcome::Acquired);
    }

    void noRuntimeFolderIsUnavailable()
    {
        // A runtime folder that does not exist gives Unavailable, not HeldByOther.
        ConfigLock lock(QStringLiteral("/nonexistent/runtime/vexalone-x.lock"));
        QCOMPARE(lock.acquire(), ConfigLock::Outcome::Unavailable);
    }
};

QTEST_GUILESS_MAIN(TestConfigLock)
#include "tst_configlock.moc"
