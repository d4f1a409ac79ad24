// Start at login: the Exec line's quoting, the entry's text, and writing and removing
// the entry file with what each says.
#include "app/Autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    void execArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path") << "/usr/bin/vexalone"
                                    << "/usr/bin/vexalone";
        QTest::newRow("blank: quoted") << "/home/u/my bots/Config.ini"
                                       << "\"/home/u/my bots/Config.ini\"";
        QTest::newRow("empty: quoted") << ""
                                       << "\"\"";
        // In the file a backslash is written twice, on top of the quoting's own.
        QTest::newRow("quote, backquote, dollar, backslash") << "/a\"b`c$d\\e"
                                                             << "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e\"";
        QTest::newRow("percent doubled, no quotes needed") << "/x/100%.ini"
                                                           << "/x/100%%.ini";
        QTest::newRow("percent inside quotes") << "/x y/%u"
                                               << "\"/x y/%%u\"";
        QTest::newRow("single quote and shell characters") << "/x/it's;ok&"
                                                           << "\"/x/it's;ok&\"";
        QTest::newRow("tilde is not expanded") << "~/Config.ini"
                                               << "\"~/Config.ini\"";
        QTest::newRow("line break and tab") << "/x\n\ty"
                                            << "\"/x\\n\\ty\"";
        QTest::newRow("non-ASCII kept") << "/home/\u00e9l\u00e8ve/c.ini"
                                        << "/home/\u00e9l\u00e8ve/c.ini";
    }
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(Autostart::execArgument(argument), expected);
    }

    void entry_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("execLine");
        QTest::newRow("without options") << QStringList() << QByteArray("Exec=\"/opt/v x/vexalone\"\n");
        QTest::newRow("with --config and --no-log")
            << QStringList{"--config", "/srv/my bots.ini", "--no-log"}
            << QByteArray("Exec=\"/opt/v x/vexalone\" --config \"/srv/my bots.ini\" --no-log\n");
    }
    void entry()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, execLine);
        const QByteArray entry = Autostart::desktopEntry(QStringLiteral("/opt/v x/vexalone"), arguments);
        QVERIFY(entry.startsWith("[Desktop Entry]\nType=Application\nName=VeXaLoNe\n"));
        QVERIFY2(entry.contains("\n" + execLine), entry.constData());
        QCOMPARE(entry.count("\nExec="), 1);
    }

    void onThenOff()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = Autostart::entryPath(dir.filePath(QStringLiteral("config")));
        QCOMPARE(path, dir.filePath(QStringLiteral("config/autostart/vexalone.desktop")));

        const QStringList arguments{"--config", "/c.ini"};
        const ProgramReply on = Autostart::turnOn(path, QStringLiteral("/usr/bin/vexalone"), arguments);
        QCOMPARE(on.exitCode, 0);
        QCOMPARE(on.standardOutput,
                 "Autostart on: " + path.toUtf8() + " starts /usr/bin/vexalone --config /c.ini at login.\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Autostart::desktopEntry(QStringLiteral("/usr/bin/vexalone"), arguments));
        file.close();

        // Again, without --config: the entry is replaced.
        QCOMPARE(Autostart::turnOn(path, QStringLiteral("/usr/bin/vexalone"), {}).exitCode, 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("--config"));
        file.close();

        const ProgramReply off = Autostart::turnOff(path);
        QCOMPARE(off.exitCode, 0);
        QCOMPARE(off.standardOutput, "Autostart off: removed " + path.toUtf8() + ".\n");
        QVERIFY(!QFile::exists(path));
        const ProgramReply offAgain = Autostart::turnOff(path);
        QCOMPARE(offAgain.exitCode, 0);
        QCOMPARE(offAgain.standardOutput, "Autostart off: there was no " + path.toUtf8() + ".\n");
    }

    void unwritableFolderFails()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        const ProgramReply on =
            Autostart::turnOn(Autostart::entryPath(blocker.fileName()), QStringLiteral("/usr/bin/vexalone"), {});
        QCOMPARE(on.exitCode, 1);
        QVERIFY2(on.standardError.startsWith("vexalone: cannot write "), on.standardError.constData());
        QVERIFY(on.standardOutput.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
