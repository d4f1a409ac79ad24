// VeXaLoNe: keeps two chat accounts logged in, unattended. The command line is read
// before any application object exists, so that --help, --version, --autostart, --status,
// the keyring's --store-password and --forget-password and a bad command line need no
// display; then the program runs with its window (from a module loaded only then) or
// without one.
#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "app/HeadlessMode.h"
#include "app/PasswordCommand.h"
#include "app/WindowModule.h"
#include "control/StatusCommand.h"

int main(int argc, char* argv[])
{
    const CommandLine commandLine = CommandLine::parse(CommandLine::fromArgv(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        return commandLine.headless ? runHeadless(argc, argv, commandLine) : WindowModule::run(argc, argv, commandLine);
    case CommandLine::Action::Autostart:
        return Autostart::apply(commandLine.autostartOn, commandLine.configFile, commandLine.noLog, commandLine.hidden,
                                commandLine.noNotify)
            .print();
    case CommandLine::Action::Status:
        return StatusCommand::run(commandLine.json);
    case CommandLine::Action::StorePassword:
    case CommandLine::Action::ForgetPassword:
        return runPasswordCommand(argc, argv, commandLine);
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Error:
        break;
    }
    return commandLine.reply().print();
}
