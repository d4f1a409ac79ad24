#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/ConfigReload.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/BotSessions.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"
#include "output/ConsoleStream.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

namespace {
bool standardOutputWantsColour()
{
    return consoleWantsColour(::isatty(STDOUT_FILENO) == 1, qgetenv("NO_COLOR"), qgetenv("TERM"));
}

// A service with no accounts to keep would look active for ever; this status tells
// systemd (and whoever reads the journal) that starting again will not help.
int endForConfigProblem(const ProgramStart& start)
{
    ConsoleStream standardOutput(STDOUT_FILENO);
    ConsolePrinter printer([&standardOutput](QByteArrayView line) { standardOutput.writeLine(line); },
                           standardOutputWantsColour());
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
    if (!start.configProblem().isEmpty())
        return endForConfigProblem(start);
    if (!start.lockAccounts()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return ProgramStart::kExitOtherCopyRuns;
    }
    ConsoleStream standardOutput(STDOUT_FILENO);
    ConsolePrinter printer([&standardOutput](QByteArrayView line) { standardOutput.writeLine(line); },
                           standardOutputWantsColour());
    SessionOutput& output = start.outputFor(printer);
    BotSessions bots(start.iniPath(), output);
    start.showConfigNotices(output);
    bots.start();

    TerminationSignals signalEvents;
    QObject::connect(&signalEvents, &TerminationSignals::terminationRequested, &app, [&bots] {
        bots.closeAll();
        QCoreApplication::exit(0);
    });
    QObject::connect(&signalEvents, &TerminationSignals::reloadRequested, &app,
                     [&start, &bots, &output] { reloadConfig(start, bots, output); });
    return QCoreApplication::exec();
}
