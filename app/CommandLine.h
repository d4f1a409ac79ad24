#pragma once
// The program's command line: which options were given and what they ask for, or what
// is wrong with them. Parsing needs no application object, so that --help, --version and
// a bad command line are answered without a display and without touching the network.
#include "app/ProgramReply.h"
#include "config/BotSlot.h"

#include <QString>
#include <QStringList>

class CommandLine {
public:
    enum class Action { Run, Help, Version, Autostart, Status, StorePassword, ForgetPassword, Error };
    static constexpr int kExitBadCommandLine = 2;

    // arguments[0] is the program, as in argv.
    static CommandLine parse(const QStringList& arguments);
    // argv decoded as the system encodes file names.
    static QStringList fromArgv(int argc, char* argv[]);

    // The options and where Config.ini is looked for, for --help and after an error.
    static QString helpText();
    // "vexalone 1.4".
    static QString versionText();

    // For Help, Version and Error, the whole answer: the help or the version on standard
    // output and status 0; what is wrong and the help on standard error and status 2.
    ProgramReply reply() const;

    Action action = Action::Run;
    QString configFile; // as given; empty without --config
    bool headless = false;
    bool noLog = false;
    bool hidden = false;          // the window starts hidden behind the tray icon
    bool noNotify = false;        // no desktop notifications (the window's)
    bool autostartOn = false;     // with Action::Autostart: on, or off
    bool json = false;            // with Action::Status: one JSON object instead of text
    BotSlot passwordSlot = kBot1; // with StorePassword and ForgetPassword: the account
    QString error;                // with Action::Error: what is wrong, in one sentence

private:
    static CommandLine answeredBy(Action action, const QString& error = {});
};
