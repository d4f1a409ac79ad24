#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "bots/SessionStart.h"
#include "config/BotSettings.h"
#include "output/ConsoleLine.h"
#include "output/ConsolePrinter.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {
// Both sessions and what they share, as the window holds them.
struct HeadlessSessions {
    HeadlessSessions(const QString& iniPath, SessionOutput& output)
    {
        for (BotSlot slot : kBotSlots) {
            owned[slot] = std::make_unique<BotSession>(slot, settings, iniPath, output, antiIdleCount);
            sessions[slot] = owned[slot].get();
        }
    }
    void closeAll()
    {
        for (BotSession* session : sessions)
            session->Close();
    }

    Settings settings;
    AntiIdleCounter antiIdleCount;
    std::array<std::unique_ptr<BotSession>, kBotCount> owned;
    std::array<BotSession*, kBotCount> sessions{};
};
} // namespace

int runHeadless(int argc, char* argv[], const CommandLine& commandLine)
{
    TerminationSignals::block();
    QCoreApplication app(argc, argv);
    ProgramStart start(commandLine);
    if (!start.lockConfig()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return ProgramStart::kExitOtherCopyRuns;
    }
    ConsolePrinter printer(ConsolePrinter::standardOutput(),
                           consoleWantsColour(::isatty(STDOUT_FILENO) == 1, qgetenv("NO_COLOR"), qgetenv("TERM")));
    SessionOutput& output = start.outputFor(printer);
    HeadlessSessions bots(start.iniPath(), output);
    start.showConfigNotices(output);
    startSessions(bots.sessions, !start.iniPath().isEmpty());

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&bots] {
        bots.closeAll();
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}
