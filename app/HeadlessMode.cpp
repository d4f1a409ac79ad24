#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/BotSessions.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int runHeadless(int argc, char* argv[], const CommandLine& commandLine)
{
    TerminationSignals::block();
    QCoreApplication app(argc, argv);
    ProgramStart start(commandLine);
    if (!start.lockAccounts()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return ProgramStart::kExitOtherCopyRuns;
    }
    ConsolePrinter printer(ConsolePrinter::standardOutput(),
                           consoleWantsColour(::isatty(STDOUT_FILENO) == 1, qgetenv("NO_COLOR"), qgetenv("TERM")));
    SessionOutput& output = start.outputFor(printer);
    BotSessions bots(start.iniPath(), output);
    start.showConfigNotices(output);
    bots.start();

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&bots] {
        bots.closeAll();
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}
