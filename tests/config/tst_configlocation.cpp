// Where Config.ini is found: the order of the search, a file named on the command line,
// the XDG base directories' rules, and the notice that names the paths looked at.
#include "config/ConfigLocation.h"
#include "config/XdgBaseDirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Fixed paths that are never touched on disk: search() supplies its own test of presence. kBeside
// is kExeDir plus "/Config.ini", and kXdg is kConfigHome plus "/vexalone/Config.ini".
const QString kExeDir = QStringLiteral("/opt/vex/bin");
const QString kConfigHome = QStringLiteral("/home/u/.config");
const QString kBeside = QStringLiteral("/opt/vex/bin/Config.ini");
const QString kXdg = QStringLiteral("/home/u/.config/vexalone/Config.ini");
} // namespace

// Tests locateConfig, XdgBaseDirs::resolve and missingConfigNotice.
class TestConfigLocation : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the --config file (empty when none), the paths that count as present, the
    // path expected to be found (empty when none) and the full list of candidates, in the order
    // searched.
    void search_data()
    {
        QTest::addColumn<QString>("commandLineFile");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QStringList>("searched");

        const QStringList both{kBeside, kXdg};
        // Even when the first candidate is found, searched still lists both. It is the whole
        // candidate list, not just the paths tried before the hit.
        QTest::newRow("beside the executable wins") << QString() << both << kBeside << both;
        QTest::newRow("then the XDG folder") << QString() << QStringList{kXdg} << kXdg << both;
        QTest::newRow("none") << QString() << QStringList() << QString() << both;
        // Given --config, only that path is a candidate. The other two are not looked at, though
        // they exist.
        QTest::newRow("--config wins over both")
            << QStringLiteral("/srv/bots.ini") << QStringList{kBeside, kXdg, "/srv/bots.ini"}
            << QStringLiteral("/srv/bots.ini") << QStringList{"/srv/bots.ini"};
        QTest::newRow("a missing --config file is not replaced by another")
            << QStringLiteral("/srv/bots.ini") << both << QString() << QStringList{"/srv/bots.ini"};
        // The working folder /srv/here resolves this to /srv/here/../conf/./bots.ini. That path is
        // then cleaned to /srv/conf/bots.ini, both for the lookup and in searched.
        QTest::newRow("relative --config from the working folder")
            << QStringLiteral("../conf/./bots.ini") << QStringList{"/srv/conf/bots.ini"}
            << QStringLiteral("/srv/conf/bots.ini") << QStringList{"/srv/conf/bots.ini"};
    }
    void search()
    {
        QFETCH(QString, commandLineFile);
        QFETCH(QStringList, existing);
        QFETCH(QString, found);
        QFETCH(QStringList, searched);
        // The fields in order: the --config file, the working folder, the executable's folder and
        // the config home.
        const ConfigSearch search{commandLineFile, QStringLiteral("/srv/here"), kExeDir, kConfigHome};
        // The row's list stands in for the file system, so no files are needed.
        const ConfigLocation location =
            locateConfig(search, [&](const QString& path) { return existing.contains(path); });
        QCOMPARE(location.path, found);
        QCOMPARE(location.found(), !found.isEmpty());
        QCOMPARE(location.searched, searched);
    }

    // With the executable in "/", the first candidate is "/Config.ini", with no doubled slash.
    void executableInTheRootFolder()
    {
        const ConfigSearch search{QString(), QStringLiteral("/"), QStringLiteral("/"), kConfigHome};
        const ConfigLocation location = locateConfig(search, [](const QString&) { return false; });
        QCOMPARE(location.searched.first(), QStringLiteral("/Config.ini"));
    }

    // The default test of presence: a file or a link to one counts, a folder does not.
    void onlyFilesCount()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder named Config.ini beside the executable must not be taken for the file.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("exe/Config.ini"))); // a folder of that name
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home/vexalone")));
        QFile file(dir.filePath(QStringLiteral("real.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A link at the XDG location that points to a regular file counts as present.
        QVERIFY(QFile::link(file.fileName(), dir.filePath(QStringLiteral("home/vexalone/Config.ini"))));
        const ConfigSearch search{QString(), dir.path(), dir.filePath(QStringLiteral("exe")),
                                  dir.filePath(QStringLiteral("home"))};
        // The one-argument overload uses the default test of presence against the real file
        // system.
        QCOMPARE(locateConfig(search).path, dir.filePath(QStringLiteral("home/vexalone/Config.ini")));
        QVERIFY(QFile::remove(file.fileName())); // now a dangling link
        // The dangling link no longer counts, and the other candidate is still a folder, so
        // nothing is found.
        QVERIFY(!locateConfig(search).found());
        // A FIFO given as the file reads as nothing: not a configuration.
        const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
        // A FIFO passed as the --config file must not count as found.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!locateConfig(ConfigSearch{fifo, dir.path(), dir.filePath(QStringLiteral("exe")),
                                           dir.filePath(QStringLiteral("home"))})
                     .found());
    }

    void xdgBaseDir_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // resolve(value, home, default) falls back to home + "/" + default, here
        // /home/u/.local/state.
        QTest::newRow("unset or empty: the default") << QString() << QStringLiteral("/home/u/.local/state");
        // An absolute value is used with its trailing slash removed.
        QTest::newRow("absolute: used") << QStringLiteral("/var/lib/u/state/") << QStringLiteral("/var/lib/u/state");
        // A relative value is ignored as though unset, and the default is used.
        QTest::newRow("relative: ignored") << QStringLiteral("state") << QStringLiteral("/home/u/.local/state");
        QTest::newRow("tilde is not expanded: ignored")
            << QStringLiteral("~/state") << QStringLiteral("/home/u/.local/state");
    }
    void xdgBaseDir()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(XdgBaseDirs::resolve(value, QStringLiteral("/home/u"), QStringLiteral(".local/state")), expected);
    }

    void notice_data()
    {
        QTest::addColumn<QStringList>("searched");
        QTest::addColumn<QByteArray>("expected");
        // The notice lists every searched path, joined with "and". Its advice names the last path
        // searched as the place to copy the example file.
        QTest::newRow("two paths")
            << QStringList{kBeside, kXdg}
            << QByteArray("No configuration file: looked for /opt/vex/bin/Config.ini and "
                          "/home/u/.config/vexalone/Config.ini. Copy Config.ini.example to "
                          "/home/u/.config/vexalone/Config.ini, fill in both accounts and start again.");
        QTest::newRow("the --config file") << QStringList{"/srv/bots.ini"}
                                           << QByteArray("No configuration file: looked for /srv/bots.ini. Copy "
                                                         "Config.ini.example to /srv/bots.ini, fill in both "
                                                         "accounts and start again.");
    }
    void notice()
    {
        QFETCH(QStringList, searched);
        QFETCH(QByteArray, expected);
        QCOMPARE(missingConfigNotice(searched), expected);
    }
};

QTEST_GUILESS_MAIN(TestConfigLocation)
#include "tst_configlocation.moc"
