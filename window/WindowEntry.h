#pragma once
// The module's one entry point, looked up by name (WindowModule::kEntryPoint) once the
// executable has loaded it: runs the window until the program ends and returns its
// exit status. C linkage keeps the name plain; the argument is a C++ type, since the
// executable and the module are always built together.
class CommandLine;

extern "C" __attribute__((visibility("default"))) int vexalone_run_window(int argc, char** argv,
                                                                          const CommandLine* commandLine);
// The build this module belongs to; the executable loads only one of its own build.
extern "C" __attribute__((visibility("default"))) const char vexalone_module_build[];
