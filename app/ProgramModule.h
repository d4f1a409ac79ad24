#pragma once
// Where the program's modules (the window's, the keyring's) are found and how one is
// loaded: beside the executable first (a copy kept in a folder of its own runs with its
// own modules), then in the library folder of the installation the executable belongs
// to, then in the one the build was configured for. A module is never closed again: the
// objects it made and what it loaded outlive any point to do it.
#include <QString>
#include <QStringList>

namespace ProgramModule {
// Each module names the build it belongs to under this symbol (a C string); only a module
// of the executable's own build is loaded.
inline constexpr char kBuildSymbol[] = "vexalone_module_build";

// Where the module fileName is looked for, in order, for an executable in the folder exeDir.
QStringList candidates(const QString& exeDir, const QString& fileName);

struct Loaded {
    void* entryPoint = nullptr; // null when no candidate could be loaded
    QStringList failures;       // each path tried before, with the loader's reason
};

// Loads the first candidate for this executable that opens, is of its build and has
// entryPoint.
Loaded load(const QString& fileName, const char* entryPoint);
} // namespace ProgramModule
