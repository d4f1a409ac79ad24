#include "app/WindowModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <dlfcn.h>

namespace {
// The executable's own folder, known before any application object exists.
QString executableDir()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// dlerror() of the last failure, led by the path it concerns.
QString lastLoadError(const QString& path)
{
    const char* text = dlerror();
    const QString error = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
    return error.startsWith(path) ? error : path + QStringLiteral(": ") + error;
}
} // namespace

QStringList WindowModule::candidates(const QString& exeDir)
{
    QStringList paths;
    const auto add = [&paths](const QString& dir) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + QLatin1String(kFileName));
        if (!paths.contains(path))
            paths << path;
    };
    add(exeDir);
    // An installation moved as a whole (cmake --install --prefix) keeps its layout.
    add(exeDir + QLatin1Char('/') + QStringLiteral(VEX_WINDOW_MODULE_DIR_FROM_BINDIR));
    add(QStringLiteral(VEX_WINDOW_MODULE_DIR));
    return paths;
}

int WindowModule::run(int argc, char* argv[], const CommandLine& commandLine)
{
    QStringList failures;
    for (const QString& path : candidates(executableDir())) {
        // Never closed: the window's objects and Qt's plugins outlive any point to do it.
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures << lastLoadError(path);
            continue;
        }
        const auto runWindow = reinterpret_cast<RunWindow>(dlsym(module, kEntryPoint));
        if (!runWindow) {
            failures << lastLoadError(path);
            continue;
        }
        return runWindow(argc, argv, &commandLine);
    }
    std::fprintf(stderr, "vexalone: the window cannot be opened: its module %s could not be loaded. Tried:\n",
                 kFileName);
    for (const QString& failure : failures)
        std::fprintf(stderr, "  %s\n", qPrintable(failure));
    std::fprintf(stderr, "vexalone --headless runs without it.\n");
    return kExitNoModule;
}
