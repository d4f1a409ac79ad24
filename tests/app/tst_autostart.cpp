// Start at login: the Exec line's quoting, the entry's text, writing and removing the
// entry file with what each says, and --autostart on refusing a --config that an entry
// could not start the program with.
#include "app/Autostart.h"
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Each private slot is one test; a slot named X_data fills a table, and QTest runs the slot X once
// per row of it. The tests call Autostart's text builders (execArgument, desktopEntry, entryPath)
// directly. They call the functions that write files (turnOn, turnOff, apply) only on paths inside
// a QTemporaryDir.
class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw argument with the exact Exec text expected for it. For example,
    // "/home/u/my bots/Config.ini" holds a blank, so it comes back wrapped in double quotes, while
    // "/usr/bin/vexalone" needs nothing and comes back unchanged.
    void execArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path") << "/usr/bin/vexalone"
                                    << "/usr/bin/vexalone";
        QTest::newRow("blank: quoted") << "/home/u/my bots/Config.ini"
                                       << "\"/home/u/my bots/Config.ini\"";
        // An empty argument still gives a pair of quotes, so the Exec line keeps an explicit empty
        // argument instead of losing it.
        QTest::newRow("empty: quoted") << ""
                                       << "\"\"";
        // In the file a backslash is written twice, on top of the quoting's own.
        QTest::newRow("quote, backquote, dollar, backslash") << "/a\"b`c$d\\e"
                                                             << "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e\"";
        // A '%' is doubled whether or not quotes are added: "/x/100%.ini" becomes "/x/100%%.ini".
        // A launcher therefore reads a literal percent and not a field code such as the %u in the
        // next row.
        QTest::newRow("percent doubled, no quotes needed") << "/x/100%.ini"
                                                           << "/x/100%%.ini";
        QTest::newRow("percent inside quotes") << "/x y/%u"
                                               << "\"/x y/%%u\"";
        // A single quote, ';' and '&' make the argument quoted, but they are kept as they are
        // inside the double quotes and are not escaped.
        QTest::newRow("single quote and shell characters") << "/x/it's;ok&"
                                                           << "\"/x/it's;ok&\"";
        // A leading '~' causes quoting, so the program receives the literal text and not a home
        // folder.
        QTest::newRow("tilde is not expanded") << "~/Config.ini"
                                               << "\"~/Config.ini\"";
        // The newline and tab become the two-character escapes backslash-n and backslash-t inside
        // quotes; the C++ literal shows each backslash doubled.
        QTest::newRow("line break and tab") << "/x\n\ty"
                                            << "\"/x\\n\\ty\"";
        // Non-ASCII letters on their own do not cause quoting and pass through unchanged.
        QTest::newRow("non-ASCII kept") << "/home/\u00e9l\u00e8ve/c.ini"
                                        << "/home/\u00e9l\u00e8ve/c.ini";
    }
    // Compares the whole returned string, so an extra or missing quote or escape fails the row.
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(Autostart::execArgument(argument), expected);
    }

    // The executable is fixed at "/opt/v x/vexalone", and its blank forces quotes. Each extra
    // argument follows after one space and is quoted only when it needs it, as "/srv/my bots.ini"
    // is. The line ends in a newline.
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
        // desktopEntry only builds the entry's bytes and writes nothing to disk.
        const QByteArray entry = Autostart::desktopEntry(QStringLiteral("/opt/v x/vexalone"), arguments);
        // The entry must open with exactly these three lines, in this order.
        QVERIFY(entry.startsWith("[Desktop Entry]\nType=Application\nName=VeXaLoNe\n"));
        // The leading "\n" anchors the match at the start of a line, so text inside another key
        // cannot satisfy it; the failure message prints the whole entry.
        QVERIFY2(entry.contains("\n" + execLine), entry.constData());
        // Exactly one Exec line is allowed, so a reader cannot pick up a second, different
        // command.
        QCOMPARE(entry.count("\nExec="), 1);
    }

    // TryExec names the program as a plain string: no quotes, '%' as it is, a backslash
    // escaped.
    void tryExecNamesTheProgram_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("tryExecLine");
        QTest::newRow("plain") << "/usr/bin/vexalone" << QByteArray("TryExec=/usr/bin/vexalone\n");
        QTest::newRow("blank") << "/opt/v x/vexalone" << QByteArray("TryExec=/opt/v x/vexalone\n");
        QTest::newRow("percent") << "/opt/100%/vexalone" << QByteArray("TryExec=/opt/100%/vexalone\n");
        // The C++ literal "/opt/a\\b" holds one backslash; the expected line holds two, the one
        // escape TryExec gets.
        QTest::newRow("backslash") << "/opt/a\\b/vexalone" << QByteArray("TryExec=/opt/a\\\\b/vexalone\n");
        // The expected bytes spell the same path in UTF-8, so the entry is written in that
        // encoding.
        QTest::newRow("non-ASCII") << "/home/\u00e9l\u00e8ve/vexalone"
                                   << QByteArray("TryExec=/home/\xc3\xa9l\xc3\xa8ve/vexalone\n");
    }
    void tryExecNamesTheProgram()
    {
        QFETCH(QString, executable);
        QFETCH(QByteArray, tryExecLine);
        // An empty argument list keeps options out of the entry, so only the TryExec handling is
        // tested.
        const QByteArray entry = Autostart::desktopEntry(executable, {});
        QVERIFY2(entry.contains("\n" + tryExecLine), entry.constData());
        QCOMPARE(entry.count("\nTryExec="), 1);
    }

    // --autostart on --hidden --no-log --no-notify as main() applies it: the entry starts this
    // very program hidden and silent, and its TryExec names it.
    void onWithHidden()
    {
        // QTemporaryDir deletes its folder, and the entry written under it, when the test returns.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString configHome = dir.filePath(QStringLiteral("config"));
        // The environment is shared by the whole process, so both whether the variable was set and
        // its value are saved. The guard can then restore the exact earlier state, even when a
        // failing check returns early.
        const bool configHomeWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        const auto restoreConfigHome = qScopeGuard([&] {
            if (configHomeWasSet)
                qputenv("XDG_CONFIG_HOME", savedConfigHome);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });
        // With XDG_CONFIG_HOME pointed into the temporary folder, apply writes to
        // entryPath(configHome) and not into the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        // The list starts with the program name, as argv does; parse reads the options after it.
        const CommandLine commandLine =
            CommandLine::parse({"vexalone", "--autostart", "on", "--hidden", "--no-log", "--no-notify"});
        QCOMPARE(commandLine.action, CommandLine::Action::Autostart);
        // apply gets the parsed fields one by one and not the CommandLine object.
        const ProgramReply reply = Autostart::apply(commandLine.autostartOn, commandLine.configFile, commandLine.noLog,
                                                    commandLine.hidden, commandLine.noNotify);
        QCOMPARE(reply.exitCode, 0);
        // The entry must start the very program running this test: /proc/self/exe, resolved
        // through links to its canonical path.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString entryPath = Autostart::entryPath(configHome);
        // The summary lists --no-log --hidden --no-notify in that fixed order. That differs from
        // the order typed on the command line, so apply decides the order itself.
        QCOMPARE(QString::fromLocal8Bit(reply.standardOutput),
                 "Autostart on: " + entryPath + " starts " + self + " --no-log --hidden --no-notify at login.\n");
        QFile file(entryPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray entry = file.readAll();
        // TryExec holds the path as it is, while Exec holds the execArgument form followed by the
        // options.
        QVERIFY2(entry.contains("\nTryExec=" + self.toUtf8() + "\n"), entry.constData());
        QVERIFY2(
            entry.contains("\nExec=" + Autostart::execArgument(self).toUtf8() + " --no-log --hidden --no-notify\n"),
            entry.constData());
    }

    void onThenOff()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Calls turnOn and turnOff directly with a path, without going through the environment.
        const QString path = Autostart::entryPath(dir.filePath(QStringLiteral("config")));
        // entryPath appends "autostart/vexalone.desktop" to the folder it is given. Neither folder
        // exists yet, so the turnOn that follows succeeds only by creating them.
        QCOMPARE(path, dir.filePath(QStringLiteral("config/autostart/vexalone.desktop")));

        const QStringList arguments{"--config", "/c.ini"};
        const ProgramReply on = Autostart::turnOn(path, QStringLiteral("/usr/bin/vexalone"), arguments);
        QCOMPARE(on.exitCode, 0);
        QCOMPARE(on.standardOutput,
                 "Autostart on: " + path.toUtf8() + " starts /usr/bin/vexalone --config /c.ini at login.\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file on disk must match desktopEntry's output for the same input byte for byte.
        QCOMPARE(file.readAll(), Autostart::desktopEntry(QStringLiteral("/usr/bin/vexalone"), arguments));
        // The file is closed so that the next open() starts a fresh read of the replaced file.
        file.close();

        // Again, without --config: the entry is replaced.
        QCOMPARE(Autostart::turnOn(path, QStringLiteral("/usr/bin/vexalone"), {}).exitCode, 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("--config"));
        file.close();

        // turnOff removes the file. Calling it again when no file exists still exits with 0 and
        // only changes the message, so turning off twice is harmless.
        const ProgramReply off = Autostart::turnOff(path);
        QCOMPARE(off.exitCode, 0);
        QCOMPARE(off.standardOutput, "Autostart off: removed " + path.toUtf8() + ".\n");
        QVERIFY(!QFile::exists(path));
        const ProgramReply offAgain = Autostart::turnOff(path);
        QCOMPARE(offAgain.exitCode, 0);
        QCOMPARE(offAgain.standardOutput, "Autostart off: there was no " + path.toUtf8() + ".\n");
    }

    // The command line as main() gets it, raw bytes and all, with the entry's folder in a
    // private XDG_CONFIG_HOME: a refusal is one line and status 2, and writes nothing.
    void onRefusesAConfigThatCannotWork_data()
    {
        QTest::addColumn<QByteArray>("name"); // in a private folder, as bytes
        QTest::addColumn<QString>("made");    // what stands there: "file", "folder" or "nothing"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // what standard error says after the path
        // Every refusal row expects exit 2. The last two rows check that a name with a blank, and
        // one with non-ASCII UTF-8, are accepted with exit 0.
        QTest::newRow("a file that does not exist") << QByteArray("missing.ini") << "nothing" << 2 << " does not exist";
        QTest::newRow("a folder") << QByteArray("bots") << "folder" << 2 << " is not a regular file";
        // The name is given as raw bytes, so it can hold a sequence that is not valid UTF-8.
        QTest::newRow("not valid UTF-8") << QByteArray("caf\xE9.ini") << "file" << 2
                                         << " is not valid UTF-8, which a desktop entry cannot hold";
        QTest::newRow("a line break")
            << QByteArray("my\nbots.ini") << "file" << 2
            << " holds a line break or another control character, which a desktop entry cannot hold";
        QTest::newRow("a tab") << QByteArray("my\tbots.ini") << "file" << 2
                               << " holds a line break or another control character, which a desktop entry "
                                  "cannot hold";
        QTest::newRow("a plain file: written") << QByteArray("my bots.ini") << "file" << 0 << QString();
        QTest::newRow("non-ASCII UTF-8: written") << QByteArray("caf\xC3\xA9.ini") << "file" << 0 << QString();
    }
    void onRefusesAConfigThatCannotWork()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, made);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The path is built as bytes, so the raw name reaches the file system without passing
        // through QString.
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        // QTemporaryDir cannot name a file whose name is not valid UTF-8.
        const auto removeFile = qScopeGuard([&path, &made] {
            // This guard is declared after dir, so it runs first and unlinks the made file before
            // QTemporaryDir clears the folder. A folder, or nothing at all, is left to
            // QTemporaryDir.
            if (made == QLatin1String("file"))
                ::unlink(path.constData());
        });
        if (made == QLatin1String("file")) {
            // POSIX open takes the byte name as it is. O_CREAT with O_EXCL makes an empty file
            // with mode 0600 and fails if the name already exists.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY2(fd >= 0, path.constData());
            ::close(fd);
        } else if (made == QLatin1String("folder")) {
            // Only folder rows reach here, and their names are ASCII, so decoding the path to a
            // QString is exact.
            QVERIFY(QDir().mkdir(QFile::decodeName(path)));
        }
        const QString configHome = dir.filePath(QStringLiteral("config"));
        const bool configHomeWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        const auto restoreConfigHome = qScopeGuard([&] {
            if (configHomeWasSet)
                qputenv("XDG_CONFIG_HOME", savedConfigHome);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        // Writable char arrays build an argv shaped like the one main() receives, because argv
        // entries are char* and not const char*.
        char program[] = "vexalone";
        char autostart[] = "--autostart";
        char on[] = "on";
        char config[] = "--config";
        // A copy in a QByteArray gives data() a writable char* that holds the raw bytes of the
        // path.
        QByteArray configValue = path;
        char* argv[] = {program, autostart, on, config, configValue.data(), nullptr};
        // The count 5 leaves out the closing nullptr. fromArgv turns the raw bytes into the list
        // that parse takes, the same route by which a non-UTF-8 name reaches apply.
        const CommandLine commandLine = CommandLine::parse(CommandLine::fromArgv(5, argv));
        QCOMPARE(commandLine.action, CommandLine::Action::Autostart);
        const ProgramReply reply = Autostart::apply(commandLine.autostartOn, commandLine.configFile, commandLine.noLog,
                                                    commandLine.hidden, commandLine.noNotify);

        const QString entry = Autostart::entryPath(configHome);
        QCOMPARE(reply.exitCode, exitCode);
        // On success, nothing is written to standard error, and the entry holds the config path in
        // its execArgument form, encoded as UTF-8.
        if (exitCode == 0) {
            QVERIFY(reply.standardError.isEmpty());
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll().contains(Autostart::execArgument(QFile::decodeName(path)).toUtf8()),
                     qPrintable(entry));
            return;
        }
        // On refusal, the text must begin with the option and the temporary folder's path, end
        // with the row's reason and the fixed tail, and hold exactly one newline.
        const QString err = QString::fromLocal8Bit(reply.standardError);
        QVERIFY2(err.startsWith(QStringLiteral("vexalone: --autostart on: ") + dir.path() + QLatin1Char('/')) &&
                     err.endsWith(reason + QStringLiteral("; no entry is written.\n")) &&
                     err.count(QLatin1Char('\n')) == 1,
                 qPrintable(err));
        // A refusal prints nothing on standard output and leaves no entry behind.
        QVERIFY(reply.standardOutput.isEmpty());
        QVERIFY(!QFile::exists(entry));
    }

    void unwritableFolderFails()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Opening this QFile for writing creates a regular file named "config". The turnOn below
        // needs "config/autostart" as folders there, so creating them fails.
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        const ProgramReply on =
            Autostart::turnOn(Autostart::entryPath(blocker.fileName()), QStringLiteral("/usr/bin/vexalone"), {});
        // Failing to write gives exit 1, which is told apart from exit 2 for a refused config, and
        // a message starting "vexalone: cannot write ".
        QCOMPARE(on.exitCode, 1);
        QVERIFY2(on.standardError.startsWith("vexalone: cannot write "), on.standardError.constData());
        QVERIFY(on.standardOutput.isEmpty());
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication with no GUI. The .moc include supplies the
// meta-object code that Q_OBJECT needs for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
