// The notices about the configuration file itself: its size past what is read (and the
// value cut there, which is left out), and permissions that let other users read the
// passwords in it.
#include "config/ConfigFileCheck.h"
#include "config/IniFile.h"
#include "config/LoadSettings.h"

#include "IniFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Test class for the notices configFileNotices gives about Config.ini and for how LoadSettings
// treats a value that the read bound cuts. Each case writes its own file in a QTemporaryDir, so
// the cases share no state.
class TestConfigFileCheck : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a file mode, a file size and the notices expected, in order. The texts keep
    // "%1" where the path goes, because the temporary path is only known in notices().
    void notices_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("expected");

        // Left with its %1 placeholder, since no row knows the path yet.
        const QString big = QStringLiteral("%1 is larger than 1 MiB; only its first MiB is read.");
        const QString open = QStringLiteral("Other users can open %1 (mode %2), which holds passwords: "
                                            "make it yours alone with chmod 600 %1");
        // Owner-only modes, 0600 here and 0400 next, draw no notice at all.
        QTest::newRow("0600, small: nothing to say") << 0600 << qint64(200) << QStringList();
        QTest::newRow("0400: nothing to say") << 0400 << qint64(200) << QStringList();
        // arg("%1", "0644") puts the literal "%1" back in place of %1 and "0644" in place of %2.
        // The row then holds the final text with only the path still to fill in.
        QTest::newRow("0644: readable by all") << 0644 << qint64(200) << QStringList{open.arg("%1", "0644")};
        QTest::newRow("0640: readable by the group") << 0640 << qint64(200) << QStringList{open.arg("%1", "0640")};
        // Together with the 0640 and 0620 rows, this shows that a single read or write bit for the
        // group or for others draws the notice.
        QTest::newRow("0604: readable by others") << 0604 << qint64(200) << QStringList{open.arg("%1", "0604")};
        QTest::newRow("0620: writable by the group") << 0620 << qint64(200) << QStringList{open.arg("%1", "0620")};
        // The bound is inclusive: a file of exactly kReadBoundBytes bytes is read whole, and its
        // size draws no notice.
        QTest::newRow("exactly 1 MiB") << 0600 << kReadBoundBytes << QStringList();
        QTest::newRow("a byte over 1 MiB") << 0600 << kReadBoundBytes + 1 << QStringList{big};
        // Both notices at once. QCOMPARE on lists checks their order too, so the size notice must
        // come before the permission notice.
        QTest::newRow("both, size first") << 0666 << 2 * kReadBoundBytes << QStringList{big, open.arg("%1", "0666")};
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
        // resize fills the new bytes with zeros. Only the size and the mode matter to these
        // notices, not the content.
        QVERIFY(file.resize(size));
        file.close();
        // chmod is applied after the file is made, so the exact mode is set and no umask applied
        // at creation stays on it.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QStringList notices;
        for (const QByteArray& notice : configFileNotices(path))
            notices.append(QString::fromUtf8(notice));
        // Fills in the path that the data rows left as %1.
        for (QString& line : expected)
            line.replace(QStringLiteral("%1"), path);
        QCOMPARE(notices, expected);
    }

    // A Config.ini just over 1 MiB: Bot2's Password line is padded by comments to where the
    // bound cuts it, or to where the bound falls on its end. A cut password is left out
    // whole (never sent cut) and the notice names it; what lies wholly past the bound is
    // missing, as before, and not named.
    void valueCutByTheBoundIsLeftOutAndSaid_data()
    {
        // Example: with 14, the bytes read are "Password=" (9 bytes) plus "chang", which cuts the
        // value. With 22, only the LF falls past the bound.
        QTest::addColumn<qint64>("readOfTheLine"); // bytes of the Password line within the bound
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("notice");
        const QString plain = QStringLiteral("%1 is larger than 1 MiB; only its first MiB is read.");
        const QString cut = QStringLiteral("%1 is larger than 1 MiB; only its first MiB is read, and [Bot2] "
                                           "Password, cut at that bound, is left out.");
        // An empty password here means the value was dropped whole, not kept as a cut prefix.
        QTest::newRow("cut inside the password") << qint64(14) << QByteArray() << cut;
        QTest::newRow("cut just before the line feed") << qint64(22) << QByteArray("change-me-too") << plain;
        QTest::newRow("the bound exactly at the line end") << qint64(23) << QByteArray("change-me-too") << plain;
    }
    void valueCutByTheBoundIsLeftOutAndSaid()
    {
        QFETCH(qint64, readOfTheLine);
        QFETCH(QByteArray, password);
        QFETCH(QString, notice);
        const QByteArray line = "Password=change-me-too\n";
        // This guards the row values, which count against this 23-byte line.
        QCOMPARE(line.size(), 23);
        QByteArray bytes = "[Bot1]\nUsername=IdlerOne\nPassword=change-me\nServer=192.0.2.10\nHome=Idle Lounge\n"
                           "Interval=10000\n\n[Bot2]\nUsername=IdlerTwo\n";
        // For example, 14 puts the line start at 1048576 - 14 = 1048562, so 14 of its bytes fall
        // within the bound.
        const qint64 lineStart = kReadBoundBytes - readOfTheLine;
        // Each round adds one comment line of up to 1000 bytes: ';', then padding-2 'x's, then LF.
        // This lands exactly on lineStart.
        while (bytes.size() < lineStart) {
            const qsizetype padding = std::min<qsizetype>(1000, lineStart - bytes.size());
            // A comment line needs at least ';' and LF, so a single byte left over is filled by a
            // bare LF.
            bytes += padding == 1 ? QByteArray("\n") : ';' + QByteArray(padding - 2, 'x') + '\n';
        }
        // These two lines lie wholly past the bound. That is why Bot2's Server reads as empty
        // below, with nothing said about it.
        bytes += line + "Server=192.0.2.10\nHome=Idle Lounge\n";
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // Owner-only permissions keep the permission notice out, so the size notice is the only
        // one.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        const Settings settings = LoadSettings(path);
        QCOMPARE(settings.bots[kBot2].Password, password);
        QCOMPARE(settings.bots[kBot2].Username, QByteArray("IdlerTwo"));
        QCOMPARE(settings.bots[kBot2].Server, QByteArray());
        // A cut in Bot2 leaves Bot1, read well before the bound, untouched.
        QCOMPARE(settings.bots[kBot1].Password, QByteArray("change-me"));
        const QList<QByteArray> notices = configFileNotices(path);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(QString::fromUtf8(notices[0]), notice.arg(path));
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
        // ReadOther alone is enough to draw the permission notice. The small file draws no size
        // notice, so exactly one notice comes back.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QList<QByteArray> notices = configFileNotices(path);
        QCOMPARE(notices.size(), 1);
        // The whole path is put in single quotes, and each quote inside it becomes '\'' (close,
        // escaped quote, reopen). So "it's" reads it'\''s.
        const QByteArray quoted = "'" + QFile::encodeName(dir.path()) + "/it'\\''s my Config.ini'";
        QVERIFY2(notices[0].endsWith("chmod 600 " + quoted), notices[0].constData());
    }

    void missingFileHasNoNotices()
    {
        // A missing file draws no notice at all, not even one about size or permissions.
        QCOMPARE(configFileNotices(QStringLiteral("/nonexistent/vexalone/Config.ini")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConfigFileCheck)
#include "tst_configfilecheck.moc"
