#include "app/ProgramModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QStringList ProgramModule::candidates(const QString& exeDir, const QString& fileName)
{
    QStringList paths;
    const auto add = [&paths, &fileName](const QString& dir) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + fileName);
        if (!paths.contains(path))
            paths << path;
    };
    add(exeDir);
    // An installation moved as a whole (cmake --install --prefix) keeps its layout.
    add(exeDir + QLatin1Char('/') + QStringLiteral(VEX_MODULE_DIR_FROM_BINDIR));
    add(QStringLiteral(VEX_MODULE_DIR));
    return paths;
}

ProgramModule::Loaded ProgramModule::load(const QString& fileName, const char* entryPoint)
{
    Loaded loaded;
    for (const QString& path : candidates(executableDir(), fileName)) {
        void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            loaded.failures << lastLoadError(path);
            continue;
        }
        loaded.entryPoint = dlsym(module, entryPoint);
        if (loaded.entryPoint)
            return loaded;
        loaded.failures << lastLoadError(path);
    }
    return loaded;
}
