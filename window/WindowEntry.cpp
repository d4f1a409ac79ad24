/*
 * Exports the entry point and build stamp; the static_assert fails the build if the function's
 * type stops matching the pointer type the executable calls through.
 */
#include "window/WindowEntry.h"

#include "app/WindowModule.h"
#include "window/WindowMode.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(&vexalone_run_window), WindowModule::RunWindow>,
              "the executable calls the entry point through WindowModule::RunWindow");

const char vexalone_module_build[] = VEX_BUILD_ID;

int vexalone_run_window(int argc, char** argv, const CommandLine* commandLine)
{
    // commandLine is dereferenced, so the caller must never pass null.
    return runWindow(argc, argv, *commandLine);
}
