// The notices about the configuration file itself: its size past what is read, and
// permissions that let other users read the passwords in it.
#include "config/ConfigFileCheck.h"
#include "config/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestConfigFileCheck : public QObject {
    Q_OBJECT
private slots:
    void notices_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("expected");

        const QString big = QStringLiteral("%1 is larger than 1 MiB: only its first MiB is read.");
        const QString open = QStringLiteral("Other users can open %1 (mode %2), which holds passwords: "
                                            "make it yours alone with chmod 600 %1");
        QTest::newRow("0600, small: nothing to say") << 0600 << qint64(200) << QStringList();
        QTest::newRow("0400: nothing to say") << 0400 << qint64(200) << QStringList();
        QTest::newRow("0644: readable by all") << 0644 << qint64(200) << QStringList{open.arg("%1", "0644")};
        QTest::newRow("0640: readable by the group") << 0640 << qint64(200) << QStringList{open.arg("%1", "0640")};
        QTest::newRow("0604: readable by others") << 0604 << qint64(200) << QStringList{open.arg("%1", "0604")};
        QTest::newRow("0620: writable by the group") << 0620 << qint64(200) << QStringList{open.arg("%1", "0620")};
        QTest::newRow("exactly 1 MiB") << 0600 << IniFile::kMaxFileBytes << QStringList();
        QTest::newRow("a byte over 1 MiB") << 0600 << IniFile::kMaxFileBytes + 1 << QStringList{big};
        QTest::newRow("both, size first")
            << 0666 << 2 * IniFile::kMaxFileBytes << QStringList{big, open.arg("%1", "0666")};
    }
    void notices()
    {
        QFETCH(int, mode);
        QFETCH(qint64, size);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QStringList notices;
        for (const QByteArray& notice : configFileNotices(path))
            notices.append(QString::fromUtf8(notice));
        for (QString& line : expected)
            line.replace(QStringLiteral("%1"), path);
        QCOMPARE(notices, expected);
    }

    // The advice can be pasted into a shell as it stands.
    void adviceQuotesAPathForTheShell()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("it's my Config.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QList<QByteArray> notices = configFileNotices(path);
        QCOMPARE(notices.size(), 1);
        const QByteArray quoted = "'" + QFile::encodeName(dir.path()) + "/it'\\''s my Config.ini'";
        QVERIFY2(notices[0].endsWith("chmod 600 " + quoted), notices[0].constData());
    }

    void missingFileHasNoNotices()
    {
        QCOMPARE(configFileNotices(QStringLiteral("/nonexistent/vexalone/Config.ini")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConfigFileCheck)
#include "tst_configfilecheck.moc"
