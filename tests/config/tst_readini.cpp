/*
 * Tests ReadIni, which looks up one value by section and key in the file at a path. It should give
 * an empty QByteArray when the file, section or key is missing. Each test writes into a new
 * temporary directory, so a run never sees a file left by another.
 */
#include "ReadIni.h"

#include "IniFixtures.h"

#include <QTemporaryDir>
#include <QTest>

class TestReadIni : public QObject {
    Q_OBJECT

private slots:
    void readsOneValue_data();
    void readsOneValue();
    void readsTheFileAfreshAtEachCall();
};

void TestReadIni::readsOneValue_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("present") << true << QByteArray("Bot2") << QByteArray("Home") << QByteArray("Idle Lounge");
    // Both names differ in case from the file, yet the same value is expected, so lookup must
    // ignore case in section and key names.
    QTest::newRow("names in other case") << true << QByteArray("BOT2") << QByteArray("home")
                                         << QByteArray("Idle Lounge");
    QTest::newRow("missing key") << true << QByteArray("Bot2") << QByteArray("Server") << QByteArray();
    QTest::newRow("missing section") << true << QByteArray("Bot3") << QByteArray("Home") << QByteArray();
    QTest::newRow("missing file") << false << QByteArray("Bot2") << QByteArray("Home") << QByteArray();
}

void TestReadIni::readsOneValue()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    // When fileExists is false, nothing is written, so the "missing file" row reads a path that
    // does not exist.
    if (fileExists)
        QVERIFY(writeFile(path, "[Bot1]\nHome=Lobby\n[Bot2]\nHome=Idle Lounge\n"));
    QCOMPARE(ReadIni(path, section, key), expected);
}

void TestReadIni::readsTheFileAfreshAtEachCall()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, "[Bot1]\nUsername=alice\n"));
    QCOMPARE(ReadIni(path, "Bot1", "Username"), QByteArray("alice"));
    QVERIFY(writeFile(path, "[Bot1]\nUsername=bob\n"));
    QCOMPARE(ReadIni(path, "Bot1", "Username"), QByteArray("bob"));
    // After the file is removed, the expected empty result shows that no value from the earlier
    // reads is kept between calls.
    QVERIFY(QFile::remove(path));
    QCOMPARE(ReadIni(path, "Bot1", "Username"), QByteArray());
}

QTEST_APPLESS_MAIN(TestReadIni)
#include "tst_readini.moc"
