/*
 * Reads the command line into a CommandLine and turns the answers that need nothing else into a
 * ProgramReply. parse registers the options from a fresh Options object, then checks in a fixed
 * order: parser errors, --help, --version, stray arguments, repeated values, --status and its
 * exclusions, then the options for a run, --autostart and the password commands. The first problem
 * found wins, and answeredBy returns a result holding only the action and its message. reply
 * answers Help, Version and Error and returns an empty reply for the other actions, which the
 * caller carries out. helpText builds its own parser, so help is available without an application
 * object.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>

namespace {
// A fixed name for messages and the usage line; argv[0] is never used for it.
const QString kProgram = QStringLiteral("vexalone");

// Made anew for each parse and each help text. For the messages, names().constLast() gives the
// long name, "help" for {"h","help"}.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and exit.")};
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Read the accounts from FILE instead of looking for Config.ini."),
                              QStringLiteral("FILE")};
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run without a window: each entry is printed on standard output. "
                                               "Needs no display.")};
    QCommandLineOption autostart{QStringLiteral("autostart"),
                                 QStringLiteral("Start the window at login from now on (on) or no longer (off), "
                                                "with the --config, --no-log and --hidden given here, then exit."),
                                 QStringLiteral("on|off")};
    QCommandLineOption noLog{QStringLiteral("no-log"), QStringLiteral("Keep no session logs.")};
    QCommandLineOption hidden{QStringLiteral("hidden"),
                              QStringLiteral("Start with the window hidden behind the tray icon (shown when there is "
                                             "no notification area).")};
    QCommandLineOption status{QStringLiteral("status"),
                              QStringLiteral("Show how the accounts of every running copy are, then exit. "
                                             "Needs no display.")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("With --status: one JSON object instead of text.")};
    QCommandLineOption storePassword{QStringLiteral("store-password"),
                                     QStringLiteral("Read account 1's or 2's password (without echo on a terminal, "
                                                    "else one line of standard input) and keep it in the desktop "
                                                    "keyring, then exit."),
                                     QStringLiteral("1|2")};
    QCommandLineOption forgetPassword{QStringLiteral("forget-password"),
                                      QStringLiteral("Remove account 1's or 2's password from the desktop keyring, "
                                                     "then exit."),
                                      QStringLiteral("1|2")};
    QCommandLineOption noNotify{QStringLiteral("no-notify"),
                                QStringLiteral("Show no desktop notifications about the accounts.")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(QStringLiteral("Keeps two chat accounts logged in to a chat server."));
        // "-platform" is one unknown option, not the eight letters p, l, a, t, f, o, r, m.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions(
            {help, version, config, headless, autostart, noLog, status, json, storePassword, forgetPassword, noNotify});
        parser.addOption(hidden);
    }
};

// Printed after the parser's option list.
const char kHelpEpilogue[] =
    "\n"
    "Config.ini is the first of: the --config FILE; Config.ini beside the executable;\n"
    "$XDG_CONFIG_HOME/vexalone/Config.ini (~/.config/vexalone/Config.ini).\n"
    "Session logs and account locks: $XDG_STATE_HOME/vexalone/\n"
    "(~/.local/state/vexalone/).\n"
    "A Password missing from Config.ini is looked up in $CREDENTIALS_DIRECTORY/ACCOUNT@SERVER\n"
    "(systemd credentials), then in the desktop keyring (service vexalone, key\n"
    "ACCOUNT@SERVER).\n"
    "SIGINT and SIGTERM end the program; SIGHUP re-reads Config.ini.\n"
    "Exit status: 0 done, 1 another copy keeps one of the accounts logged in (or --autostart\n"
    "could not write its entry, or --store-password or --forget-password failed), 2 bad\n"
    "command line (or --autostart on refused the --config FILE), 78 --headless found no\n"
    "Config.ini it can read.\n"
    "--status: 0 every account of every copy is in its channel, 1 one is not, 3 no copy\n"
    "runs.\n"
    "See man vexalone.\n";
} // namespace

// Keeps argv[0], because parse expects the program name first.
QStringList CommandLine::fromArgv(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    return arguments;
}

// Every other field keeps its default, so an answered CommandLine carries only action and error.
CommandLine CommandLine::answeredBy(Action action, const QString& error)
{
    CommandLine result;
    result.action = action;
    result.error = error;
    return result;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    // Fails on an unknown option or an option missing its value; this comes before --help, so
    // "--help --bogus" is an error.
    if (!parser.parse(arguments))
        return answeredBy(Action::Error, parser.errorText());
    // --help wins over every later check, including stray arguments: "--help extra" shows the
    // help.
    if (parser.isSet(options.help))
        return answeredBy(Action::Help);
    if (parser.isSet(options.version))
        return answeredBy(Action::Version);
    if (!parser.positionalArguments().isEmpty())
        return answeredBy(Action::Error,
                          QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    // The parser keeps every value of a repeated option, so "--config a --config b" would
    // otherwise silently take one of them. Options without values may be repeated freely.
    for (const QCommandLineOption* option :
         {&options.config, &options.autostart, &options.storePassword, &options.forgetPassword}) {
        if (parser.values(*option).size() > 1)
            return answeredBy(Action::Error,
                              QStringLiteral("'--%1' is given more than once.").arg(option->names().constLast()));
    }

    // Tested before --status, so --json alone gets this message and not another one.
    if (parser.isSet(options.json) && !parser.isSet(options.status))
        return answeredBy(Action::Error, QStringLiteral("'--json' goes with '--status'."));
    // --status allows only --json; the message names the first clashing option in the order of
    // this list.
    if (parser.isSet(options.status)) {
        for (const QCommandLineOption* option :
             {&options.config, &options.headless, &options.autostart, &options.noLog, &options.hidden,
              &options.noNotify, &options.storePassword, &options.forgetPassword}) {
            if (parser.isSet(*option))
                return answeredBy(Action::Error, QStringLiteral("'--status' asks the running copies and takes no "
                                                                "'--%1'.")
                                                     .arg(option->names().constLast()));
        }
        CommandLine result = answeredBy(Action::Status);
        result.json = parser.isSet(options.json);
        return result;
    }

    CommandLine result;
    result.configFile = parser.value(options.config);
    // Only an explicit empty value such as "--config=" reaches this, since the value is empty as
    // well when the option is absent.
    if (parser.isSet(options.config) && result.configFile.isEmpty())
        return answeredBy(Action::Error, QStringLiteral("'--config' needs a file name."));
    result.headless = parser.isSet(options.headless);
    result.noLog = parser.isSet(options.noLog);
    result.hidden = parser.isSet(options.hidden);
    if (result.hidden && result.headless)
        return answeredBy(Action::Error, QStringLiteral("'--hidden' hides the window; '--headless' runs without one."));
    result.noNotify = parser.isSet(options.noNotify);
    if (parser.isSet(options.autostart)) {
        const QString value = parser.value(options.autostart);
        // The match is exact: "ON" or "yes" is refused.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return answeredBy(Action::Error, QStringLiteral("'--autostart' takes on or off, not '%1'.").arg(value));
        if (result.headless) {
            return answeredBy(Action::Error,
                              QStringLiteral("'--autostart' starts the window at login; run the headless mode "
                                             "as the systemd user unit instead."));
        }
        result.action = Action::Autostart;
        result.autostartOn = value == QLatin1String("on");
    }
    const bool store = parser.isSet(options.storePassword);
    if (store || parser.isSet(options.forgetPassword)) {
        const QCommandLineOption& option = store ? options.storePassword : options.forgetPassword;
        const QString name = option.names().constFirst();
        // result.action is no longer Run when --autostart was given, so that combination is
        // refused too; with both password options, the message names --store-password.
        if (result.action != Action::Run || result.headless || result.noLog || result.hidden || result.noNotify ||
            (store && parser.isSet(options.forgetPassword)))
            return answeredBy(Action::Error, QStringLiteral("'--%1' goes with no option but --config.").arg(name));
        const QString value = parser.value(option);
        if (value != QLatin1String("1") && value != QLatin1String("2"))
            return answeredBy(Action::Error, QStringLiteral("'--%1' takes 1 or 2, not '%2'.").arg(name, value));
        result.action = store ? Action::StorePassword : Action::ForgetPassword;
        // Only "1" or "2" get here, so anything that is not "1" is the second account.
        result.passwordSlot = value == QLatin1String("1") ? kBot1 : kBot2;
    }
    return result;
}

QString CommandLine::helpText()
{
    QCommandLineParser parser;
    Options().addTo(parser);
    // Without an application object the parser cannot know the program's name.
    QString text = parser.helpText();
    // Replaces everything before the first newline, which is the usage line the parser writes,
    // with one that names the program.
    text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: %1 [options]").arg(kProgram));
    return text + QLatin1String(kHelpEpilogue);
}

QString CommandLine::versionText()
{
    // VEX_VERSION is a string macro given by the build.
    return kProgram + QLatin1Char(' ') + QStringLiteral(VEX_VERSION);
}

ProgramReply CommandLine::reply() const
{
    switch (action) {
    case Action::Help:
        return {helpText().toLocal8Bit(), {}, 0};
    case Action::Version:
        // The version text carries no newline of its own, unlike the help.
        return {versionText().toLocal8Bit() + '\n', {}, 0};
    case Action::Error:
        // The message, a blank line, then the whole help, all on standard error.
        return {{},
                (kProgram + QStringLiteral(": ") + error + QLatin1String("\n\n") + helpText()).toLocal8Bit(),
                kExitBadCommandLine};
    case Action::Run:
    case Action::Autostart:
    case Action::Status:
    case Action::StorePassword:
    case Action::ForgetPassword:
        break;
    }
    // Reached for Run, Autostart, Status and the password actions: an empty reply, since the
    // caller carries them out.
    return {};
}
