#pragma once
// The window lives in a module of its own that only the window mode loads, so that the
// headless mode, --help, --version and --autostart never map QtGui or QtWidgets. It is
// found as every module of the program is (ProgramModule.h).
//
// The module resolves the code it shares with the executable (the sessions, the start-up,
// the command line) from the executable itself, so there is one copy of it and of its
// state. Both are built together from one tree, so the entry point takes a C++ type:
// it is no stable interface, and a module of another build is not meant to be loaded.
class CommandLine;

namespace WindowModule {
inline constexpr char kFileName[] = VEX_WINDOW_MODULE_FILE;
inline constexpr char kEntryPoint[] = "vexalone_run_window";
inline constexpr int kExitNoModule = 1;
using RunWindow = int (*)(int argc, char** argv, const CommandLine* commandLine);

// Loads the module and runs the window until the program ends. Without a loadable module
// it says so on standard error, naming each path tried and why it failed, and returns
// kExitNoModule.
int run(int argc, char* argv[], const CommandLine& commandLine);
} // namespace WindowModule
