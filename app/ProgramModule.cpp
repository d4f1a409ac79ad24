#include "app/ProgramModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {
// The executable's own folder, read when the program is loaded: a module may be loaded
// hours later, when an upgrade may have replaced the executable and /proc/self/exe names
// a deleted file. Empty when it cannot be read.
QString executableDirNow()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}
const QString kExecutableDir = executableDirNow();

// dlerror() of the last failure, led by the path it concerns.
QString lastLoadError(const QString& path)
{
    const char* text = dlerror();
    const QString error = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
    return error.startsWith(path) ? error : path + QStringLiteral(": ") + error;
}
} // namespace

QStringList ProgramModule::candidates(const QString& exeDir, const QString& fileName)
{
    QStringList paths;
    const auto add = [&paths, &fileName](const QString& dir) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + fileName);
        if (!paths.contains(path))
            paths << path;
    };
    // Without the executable's folder, nothing relative to it is looked at (it would be /).
    if (!exeDir.isEmpty()) {
        add(exeDir);
        // An installation moved as a whole (cmake --install --prefix) keeps its layout.
        add(exeDir + QLatin1Char('/') + QStringLiteral(VEX_MODULE_DIR_FROM_BINDIR));
    }
    add(QStringLiteral(VEX_MODULE_DIR));
    return paths;
}

ProgramModule::Loaded ProgramModule::load(const QString& fileName, const char* entryPoint)
{
    Loaded loaded;
    for (const QString& path : candidates(kExecutableDir, fileName)) {
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            loaded.failures << lastLoadError(path);
            continue;
        }
        // The module and the executable share C++ types, so only one of this very build
        // will do: after an upgrade the installed module may be newer than a running copy.
        const auto* build = static_cast<const char*>(dlsym(module, kBuildSymbol));
        if (!build || qstrcmp(build, VEX_BUILD_ID) != 0) {
            loaded.failures << path + QStringLiteral(": of another build (") +
                                   (build ? QString::fromLatin1(build) : QStringLiteral("unknown")) +
                                   QStringLiteral(", this program is ") + QStringLiteral(VEX_BUILD_ID) +
                                   QLatin1Char(')');
            dlclose(module);
            continue;
        }
        loaded.entryPoint = dlsym(module, entryPoint);
        if (loaded.entryPoint)
            return loaded;
        loaded.failures << lastLoadError(path);
        // A file that is not the module asked for keeps nothing of its own loaded.
        dlclose(module);
    }
    return loaded;
}
