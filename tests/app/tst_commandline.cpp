// The command line: each option, the combinations that are refused, and what the help
// says. Runs without an application object, as main() parses before it makes one.
#include "app/CommandLine.h"

#include <QTest>

// Registering the enum as a metatype lets it serve as a QTest column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the arguments after the program name, followed by every field parse should
    // set. In each row here, error is non-empty exactly when the action is Error.
    void parse_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("configFile");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<bool>("noLog");
        QTest::addColumn<bool>("autostartOn");
        QTest::addColumn<QString>("error");

        // With no options the action is Run, with no config file and every flag false.
        QTest::newRow("nothing: the window") << QStringList{} << A::Run << "" << false << false << false << "";
        // A value given as its own argument is taken whole, blank included.
        QTest::newRow("--config FILE") << QStringList{"--config", "a b.ini"} << A::Run << "a b.ini" << false << false
                                       << false << "";
        // The --config=FILE form yields the same configFile as the two-argument form.
        QTest::newRow("--config=FILE") << QStringList{"--config=/x/y.ini"} << A::Run << "/x/y.ini" << false << false
                                       << false << "";
        QTest::newRow("--headless --no-log")
            << QStringList{"--headless", "--no-log"} << A::Run << "" << true << true << false << "";
        QTest::newRow("--help") << QStringList{"--help"} << A::Help << "" << false << false << false << "";
        // -h gives Help even after --headless, and headless is then reported false, so a Help
        // result carries no other flag.
        QTest::newRow("-h wins over the rest")
            << QStringList{"--headless", "-h"} << A::Help << "" << false << false << false << "";
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << "" << false << false << false << "";
        QTest::newRow("--autostart on with --config") << QStringList{"--autostart", "on", "--config", "c.ini"}
                                                      << A::Autostart << "c.ini" << false << false << true << "";
        // --autostart=off still gives the Autostart action, with autostartOn false; the action
        // alone does not say which way.
        QTest::newRow("--autostart off") << QStringList{"--autostart=off"} << A::Autostart << "" << false << false
                                         << false << "";
        // The error names an unknown option without its dashes: "--verbose" becomes 'verbose' and
        // "-x" becomes 'x'.
        QTest::newRow("unknown option") << QStringList{"--verbose"} << A::Error << "" << false << false << false
                                        << "Unknown option 'verbose'.";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << A::Error << "" << false << false << false << "Unknown option 'x'.";
        // -platform, an option QGuiApplication would accept, is refused here like any unknown one,
        // because parse checks its whole list itself.
        QTest::newRow("Qt's own options are not taken") << QStringList{"-platform", "offscreen"} << A::Error << ""
                                                        << false << false << false << "Unknown option 'platform'.";
        // A missing value and an empty value get different messages; compare the "--config=" row
        // that follows.
        QTest::newRow("--config without its value") << QStringList{"--config"} << A::Error << "" << false << false
                                                    << false << "Missing value after '--config'.";
        QTest::newRow("--config with an empty value")
            << QStringList{"--config="} << A::Error << "" << false << false << false << "'--config' needs a file name.";
        // A second --config is refused even with a different value, and configFile stays empty on
        // every error row.
        QTest::newRow("--config twice") << QStringList{"--config", "a", "--config", "b"} << A::Error << "" << false
                                        << false << false << "'--config' is given more than once.";
        QTest::newRow("--autostart without its value") << QStringList{"--autostart"} << A::Error << "" << false << false
                                                       << false << "Missing value after '--autostart'.";
        QTest::newRow("--autostart maybe") << QStringList{"--autostart", "maybe"} << A::Error << "" << false << false
                                           << false << "'--autostart' takes on or off, not 'maybe'.";
        // Combining --autostart with --headless is refused, and the message points to the systemd
        // user unit for headless use.
        QTest::newRow("--autostart with --headless")
            << QStringList{"--autostart", "on", "--headless"} << A::Error << "" << false << false << false
            << "'--autostart' starts the window at login; run the headless mode as the systemd user unit instead.";
        // A bare argument such as a file name is refused; a config file is given only through
        // --config.
        QTest::newRow("a stray argument") << QStringList{"Config.ini"} << A::Error << "" << false << false << false
                                          << "Unexpected argument 'Config.ini'.";
    }
    // Prepends "vexalone" as argv[0] and checks error first, so a failing row reports the message
    // before any of the fields.
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, configFile);
        QFETCH(bool, headless);
        QFETCH(bool, noLog);
        QFETCH(bool, autostartOn);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(QStringList{"vexalone"} + arguments);
        QCOMPARE(line.error, error);
        QCOMPARE(line.action, action);
        QCOMPARE(line.configFile, configFile);
        QCOMPARE(line.headless, headless);
        QCOMPARE(line.noLog, noLog);
        QCOMPARE(line.autostartOn, autostartOn);
    }

    // --hidden is for the window, started now or at login; it has no meaning without one.
    void hidden_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("error");
        QTest::newRow("without it") << QStringList{"--config", "c.ini"} << A::Run << false << "";
        QTest::newRow("the window, hidden") << QStringList{"--hidden", "--config", "c.ini"} << A::Run << true << "";
        QTest::newRow("with --autostart on")
            << QStringList{"--autostart", "on", "--hidden"} << A::Autostart << true << "";
        // --hidden together with --headless is an Error, and hidden is then reported false.
        QTest::newRow("with --headless") << QStringList{"--headless", "--hidden"} << A::Error << false
                                         << "'--hidden' hides the window; '--headless' runs without one.";
        // --help after --hidden still gives Help, and hidden is reported false.
        QTest::newRow("--help wins") << QStringList{"--hidden", "--help"} << A::Help << false << "";
    }
    void hidden()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, hidden);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(QStringList{"vexalone"} + arguments);
        QCOMPARE(line.error, error);
        QCOMPARE(line.action, action);
        QCOMPARE(line.hidden, hidden);
    }

    // --json counts only together with --status, in either order. --status refuses each of the
    // listed options, and the message names the one that was given.
    void status_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("--status") << QStringList{"--status"} << A::Status << false << "";
        QTest::newRow("--status --json") << QStringList{"--status", "--json"} << A::Status << true << "";
        QTest::newRow("--json --status") << QStringList{"--json", "--status"} << A::Status << true << "";
        // --json on its own is an Error, and json stays false.
        QTest::newRow("--json alone") << QStringList{"--json"} << A::Error << false << "'--json' goes with '--status'.";
        QTest::newRow("--status --config") << QStringList{"--status", "--config", "a.ini"} << A::Error << false
                                           << "'--status' asks the running copies and takes no '--config'.";
        QTest::newRow("--status --headless") << QStringList{"--status", "--headless"} << A::Error << false
                                             << "'--status' asks the running copies and takes no '--headless'.";
        QTest::newRow("--status --autostart") << QStringList{"--status", "--autostart", "on"} << A::Error << false
                                              << "'--status' asks the running copies and takes no '--autostart'.";
        QTest::newRow("--status --hidden") << QStringList{"--status", "--hidden"} << A::Error << false
                                           << "'--status' asks the running copies and takes no '--hidden'.";
        QTest::newRow("--status --store-password")
            << QStringList{"--status", "--store-password", "1"} << A::Error << false
            << "'--status' asks the running copies and takes no '--store-password'.";
    }
    void status()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, json);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(QStringList{"vexalone"} + arguments);
        QCOMPARE(line.error, error);
        QCOMPARE(line.action, action);
        QCOMPARE(line.json, json);
    }

    // The slot column is zero-based: account "1" gives passwordSlot 0 and "2" gives 1. Every error
    // row expects 0.
    void passwordOptions_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("configFile");
        QTest::addColumn<QString>("error");
        QTest::newRow("store 1") << QStringList{"--store-password", "1"} << A::StorePassword << 0 << ""
                                 << "";
        // --config is the one option allowed beside a password option, and the =value form works
        // here too.
        QTest::newRow("store 2 with --config")
            << QStringList{"--config", "c.ini", "--store-password=2"} << A::StorePassword << 1 << "c.ini"
            << "";
        QTest::newRow("forget 2") << QStringList{"--forget-password", "2"} << A::ForgetPassword << 1 << ""
                                  << "";
        // Only 1 or 2 are taken; any other value, a name included, is an error that quotes it.
        QTest::newRow("account 3") << QStringList{"--store-password", "3"} << A::Error << 0 << ""
                                   << "'--store-password' takes 1 or 2, not '3'.";
        QTest::newRow("a name for the account") << QStringList{"--forget-password", "IdlerOne"} << A::Error << 0 << ""
                                                << "'--forget-password' takes 1 or 2, not 'IdlerOne'.";
        QTest::newRow("without its value") << QStringList{"--store-password"} << A::Error << 0 << ""
                                           << "Missing value after '--store-password'.";
        QTest::newRow("twice") << QStringList{"--store-password", "1", "--store-password", "2"} << A::Error << 0 << ""
                               << "'--store-password' is given more than once.";
        // The two password options together break the same rule as any other pairing. The message
        // names a password option wherever it stands on the line, as the --headless and --hidden
        // rows show.
        QTest::newRow("store and forget")
            << QStringList{"--store-password", "1", "--forget-password", "1"} << A::Error << 0 << ""
            << "'--store-password' goes with no option but --config.";
        QTest::newRow("with --headless") << QStringList{"--headless", "--forget-password", "1"} << A::Error << 0 << ""
                                         << "'--forget-password' goes with no option but --config.";
        QTest::newRow("with --autostart")
            << QStringList{"--autostart", "on", "--store-password", "1"} << A::Error << 0 << ""
            << "'--store-password' goes with no option but --config.";
        QTest::newRow("with --no-log") << QStringList{"--no-log", "--store-password", "1"} << A::Error << 0 << ""
                                       << "'--store-password' goes with no option but --config.";
        QTest::newRow("with --hidden") << QStringList{"--forget-password", "2", "--hidden"} << A::Error << 0 << ""
                                       << "'--forget-password' goes with no option but --config.";
    }
    void passwordOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(int, slot);
        QFETCH(QString, configFile);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(QStringList{"vexalone"} + arguments);
        QCOMPARE(line.error, error);
        QCOMPARE(line.action, action);
        // passwordSlot is converted to int so it can be compared with the int column.
        QCOMPARE(int(line.passwordSlot), slot);
        QCOMPARE(line.configFile, configFile);
    }

    void helpNamesEveryOptionAndTheSearch()
    {
        // The help must start with the usage line and contain each option with its placeholder,
        // plus the two search paths.
        const QString help = CommandLine::helpText();
        QVERIFY2(help.startsWith("Usage: vexalone [options]\n"), qPrintable(help));
        for (const char* option :
             {"--help", "--version", "--config <FILE>", "--headless", "--autostart <on|off>", "--no-log", "--hidden",
              "--status", "--json", "--store-password <1|2>", "--forget-password <1|2>",
              "$XDG_CONFIG_HOME/vexalone/Config.ini", "$XDG_STATE_HOME/vexalone/"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // The help must not offer a help-all option.
        QVERIFY(!help.contains("help-all"));
    }

    // What main() prints and returns for the lines it answers without running.
    void reply_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("standardOutput");
        QTest::addColumn<QByteArray>("standardErrorStart");
        QTest::addColumn<int>("exitCode");
        // --version prints the version and a newline on standard output, exits with 0 and writes
        // nothing to standard error.
        QTest::newRow("--version") << QStringList{"--version"} << QByteArray("vexalone 1.4\n") << QByteArray() << 0;
        // --help prints helpText, converted to the local 8-bit encoding, on standard output.
        QTest::newRow("--help") << QStringList{"--help"} << CommandLine::helpText().toLocal8Bit() << QByteArray() << 0;
        // An error goes to standard error as "vexalone: ", the message, a blank line and then the
        // usage, and exits with 2.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray()
                                        << QByteArray(
                                               "vexalone: Unknown option 'bogus'.\n\nUsage: vexalone [options]\n")
                                        << 2;
        // The message names the missing value even when a valid option comes before it.
        QTest::newRow("missing value") << QStringList{"--headless", "--config"} << QByteArray()
                                       << QByteArray("vexalone: Missing value after '--config'.\n\nUsage: ") << 2;
    }
    void reply()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, standardOutput);
        QFETCH(QByteArray, standardErrorStart);
        QFETCH(int, exitCode);
        // reply() turns a parsed line into the text main() prints and its exit code.
        const ProgramReply reply = CommandLine::parse(QStringList{"vexalone"} + arguments).reply();
        QCOMPARE(reply.standardOutput, standardOutput);
        QVERIFY2(reply.standardError.startsWith(standardErrorStart), reply.standardError.constData());
        // Standard error is checked only by its start, and it must be empty exactly when the row
        // expects no error text.
        QCOMPARE(reply.standardError.isEmpty(), standardErrorStart.isEmpty());
        QCOMPARE(reply.exitCode, exitCode);
    }

    // versionText carries no trailing newline; reply adds one, as the --version row shows.
    void version() { QCOMPARE(CommandLine::versionText(), QStringLiteral("vexalone 1.4")); }
};

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
