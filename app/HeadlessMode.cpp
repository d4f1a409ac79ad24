#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/BotSessions.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"
#include "output/ConsoleStream.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int runHeadless(int argc, char* argv[], const CommandLine& commandLine)
{
    TerminationSignals::block();
    QCoreApplication app(argc, argv);
    ProgramStart start(commandLine);
    if (!start.lockConfig()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return ProgramStart::kExitOtherCopyRuns;
    }
    ConsoleStream standardOutput(STDOUT_FILENO);
    ConsolePrinter printer([&standardOutput](QByteArrayView line) { standardOutput.writeLine(line); },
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
