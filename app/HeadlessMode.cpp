#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/ConfigReload.h"
#include "app/ProgramEnd.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/BotSessions.h"
#include "bots/WatchedAccount.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"
#include "output/ConsoleStream.h"
#include "service/ServiceNotifier.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

#ifdef VEX_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {
bool standardOutputWantsColour()
{
    return consoleWantsColour(::isatty(STDOUT_FILENO) == 1, qgetenv("NO_COLOR"), qgetenv("TERM"));
}

// A service with no accounts to keep would look active for ever; this status tells
// systemd (and whoever reads the journal) that starting again will not help.
int endForConfigProblem(const ProgramStart& start, SessionOutput& printer)
{
    start.showConfigNotices(printer);
    std::fprintf(stderr, "vexalone: %s; ending with status %d (configuration error).\n",
                 start.configProblem().constData(), ProgramStart::kExitConfigError);
    return ProgramStart::kExitConfigError;
}
} // namespace

int runHeadless(int argc, char* argv[], const CommandLine& commandLine)
{
    TerminationSignals::block();
    QCoreApplication app(argc, argv);
    ProgramStart start(commandLine);
    ConsoleStream standardOutput(STDOUT_FILENO);
    ConsolePrinter printer([&standardOutput](QByteArrayView line) { standardOutput.writeLine(line); },
                           standardOutputWantsColour());
    if (!start.configProblem().isEmpty())
        return endForConfigProblem(start, printer);
    if (!start.lockAccounts()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return ProgramStart::kExitOtherCopyRuns;
    }
    SessionOutput& output = start.outputFor(printer);
    BotSessions bots(start.iniPath(), output);
    bots.setPasswordLookup(start.passwordLookup());
    start.showConfigNotices(output);
    bots.start();
    ServiceNotifier service(watchedAccounts(bots));
    service.sessionsStarted();
    start.serveStatus(bots);

    TerminationSignals signalEvents;
    // Ends as the window's Exit does, without returning: the toolkit's exit waits for every
    // name look-up still running, which a resolver that does not answer makes seconds.
    QObject::connect(&signalEvents, &TerminationSignals::terminationRequested, &app, [&bots, &start, &service] {
        service.stopping();
        bots.closeAll();
        start.release();
#ifdef VEX_SANITIZED
        // The leak check that a return from main would have made.
        __lsan_do_leak_check();
#endif
        endProgram();
    });
    QObject::connect(&signalEvents, &TerminationSignals::reloadRequested, &app,
                     [&start, &bots, &output] { reloadConfig(start, bots, output); });
    return QCoreApplication::exec();
}
