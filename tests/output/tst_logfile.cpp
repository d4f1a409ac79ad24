// One account's log file: appending, rotation at the size limit with one older file
// kept, the modes of the file and its folder, and every way writing can fail without
// blocking or ending the program.
#include "FileMode.h"
#include "output/LogFile.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray line(char c, int size)
{
    return QByteArray(size - 1, c) + '\n';
}
} // namespace

class TestLogFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the program has it: a file past the process's size limit fails the write.
        ::signal(SIGXFSZ, SIG_IGN);
    }

    // Lines of the given sizes into a log of at most 100 bytes.
    void rotation_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("older");

        const QByteArray missing("<missing>");
        QTest::newRow("under the limit") << QByteArrayList{line('a', 40), line('b', 40)}
                                         << line('a', 40) + line('b', 40) << missing;
        QTest::newRow("exactly the limit")
            << QByteArrayList{line('a', 60), line('b', 40)} << line('a', 60) + line('b', 40) << missing;
        QTest::newRow("one byte over: rotated first")
            << QByteArrayList{line('a', 60), line('b', 41)} << line('b', 41) << line('a', 60);
        QTest::newRow("only one older file is kept")
            << QByteArrayList{line('a', 60), line('b', 60), line('c', 60)} << line('c', 60) << line('b', 60);
        QTest::newRow("a line longer than the limit is cut")
            << QByteArrayList{line('a', 10), line('b', 250)} << line('b', 100) << line('a', 10);
    }
    void rotation()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, older);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("alpha.log"));
        LogFile log(path, 100);
        QVERIFY2(log.open(), qPrintable(log.errorString()));
        for (const QByteArray& l : lines)
            QVERIFY2(log.append(l), qPrintable(log.errorString()));
        QCOMPARE(contents(path), current);
        QCOMPARE(contents(path + QStringLiteral(".1")), older);
        QCOMPARE(modeOf(path), 0600);
    }

    // What an earlier run wrote is kept and counts towards the limit.
    void appendsToAnEarlierRunsFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("alpha.log"));
        {
            LogFile log(path, 100);
            QVERIFY(log.open());
            QVERIFY(log.append(line('a', 70)));
        }
        LogFile log(path, 100);
        QVERIFY(log.open());
        QVERIFY(log.append(line('b', 20)));
        QCOMPARE(contents(path), line('a', 70) + line('b', 20));
        QVERIFY(log.append(line('c', 20)));
        QCOMPARE(contents(path), line('c', 20));
        QCOMPARE(contents(path + QStringLiteral(".1")), line('a', 70) + line('b', 20));
    }

    void foldersAndFileArePrivate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder that exists already, such as the home folder, keeps its mode.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString state = dir.filePath(QStringLiteral("state"));
        const QString path = state + QStringLiteral("/vexalone/alpha.log");
        {
            LogFile log(path);
            QVERIFY2(log.open(), qPrintable(log.errorString()));
        }
        QCOMPARE(modeOf(dir.path()), 0755);
        QCOMPARE(modeOf(state), 0700);
        QCOMPARE(modeOf(state + QStringLiteral("/vexalone")), 0700);
        QCOMPARE(modeOf(path), 0600);

        // Found open to others, the program's folder and the file are made private again.
        QCOMPARE(::chmod(QFile::encodeName(state + QStringLiteral("/vexalone")).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        LogFile again(path);
        QVERIFY(again.open());
        QCOMPARE(modeOf(state + QStringLiteral("/vexalone")), 0700);
        QCOMPARE(modeOf(path), 0600);
    }

    // Each way the file cannot be had: open() fails at once with a reason, and append()
    // writes nothing.
    void unusablePlaces_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("its folder would be inside a file") << QStringLiteral("file");
        QTest::newRow("a FIFO in its place") << QStringLiteral("fifo");
        QTest::newRow("a link in its place") << QStringLiteral("link");
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
    }
    void unusablePlaces()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("alpha.log"));
        const QByteArray name = QFile::encodeName(path);
        if (what == QLatin1String("file")) {
            QFile file(dir.filePath(QStringLiteral("state")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = file.fileName() + QStringLiteral("/vexalone/alpha.log");
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (what == QLatin1String("link")) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        LogFile log(path);
        QVERIFY(!log.open());
        QVERIFY(!log.isOpen());
        QVERIFY(!log.errorString().isEmpty());
        QVERIFY(!log.append("x\n"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
    }

    // A disk that fills up: here the process's file size limit, which makes write()
    // fail as a full disk does. The log closes and stays closed.
    void writeFailureClosesTheLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("alpha.log"));
        LogFile log(path);
        QVERIFY(log.open());
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = 50;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool first = log.append(line('a', 40));
        const bool second = log.append(line('b', 40));
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        QVERIFY(first);
        QVERIFY(!second);
        QVERIFY(!log.isOpen());
        QVERIFY2(log.errorString().contains(QStringLiteral("cannot write")), qPrintable(log.errorString()));
        QVERIFY(!log.append(line('c', 10)));
        QVERIFY(!contents(path).contains('c'));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
