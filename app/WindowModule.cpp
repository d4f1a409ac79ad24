/*
 * Loads the window module and calls its entry point, or lists on standard error every path tried
 * with its reason and returns kExitNoModule.
 */
#include "app/WindowModule.h"

#include "app/ProgramModule.h"

#include <cstdio>

int WindowModule::run(int argc, char* argv[], const CommandLine& commandLine)
{
    const ProgramModule::Loaded module = ProgramModule::load(QLatin1String(kFileName), kEntryPoint);
    // The entry point takes the command line by pointer, as RunWindow declares.
    if (module.entryPoint)
        return reinterpret_cast<RunWindow>(module.entryPoint)(argc, argv, &commandLine);
    std::fprintf(stderr, "vexalone: the window cannot be opened: its module %s could not be loaded. Tried:\n",
                 kFileName);
    for (const QString& failure : module.failures)
        std::fprintf(stderr, "  %s\n", qPrintable(failure));
    std::fprintf(stderr, "vexalone --headless runs without it.\n");
    return kExitNoModule;
}
