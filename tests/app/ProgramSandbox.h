#pragma once
// The real program as a process of its own, in a user's private corner: its home,
// configuration, state and runtime folders private to the test, no display, and the
// local chat server (another process) on a loopback address of the test's own, with the
// accounts Alpha, Beta, Gamma and Delta. Helpers to start the program and to end it.
#include "ChatServerProcess.h"
#include "ChatTestClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace ProgramSandbox {
constexpr int kWaitMs = 10000;

struct Sandbox {
    Sandbox()
    {
        for (const char* sub : {"home", "config", "state", "runtime"})
            ok = ok && QDir(dir.path()).mkdir(QLatin1String(sub)) &&
                 QFile::setPermissions(dir.filePath(QLatin1String(sub)),
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NO_COLOR", "XDG_CONFIG_DIRS"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    }
    QString logFolder() const { return dir.filePath(QStringLiteral("state/vexalone")); }
    QByteArray log(const QString& name) const
    {
        QFile file(logFolder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList filesInLogFolder(const QString& pattern) const
    {
        return QDir(logFolder()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }
    // A private Config.ini for two accounts on server, bot 1's home Lounge A and bot 2's
    // home2; each password is "pw-" and the account in lower case. Written anew each time.
    QString writeConfig(const QString& server, const QString& name = QStringLiteral("Config.ini"),
                        const QByteArray& account1 = "Alpha", const QByteArray& account2 = "Beta",
                        const QByteArray& home2 = "Lounge B")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        const QByteArray text =
            "[Bot1]\nUsername=" + account1 + "\nPassword=pw-" + account1.toLower() + "\nServer=" + server.toLatin1() +
            "\nHome=Lounge A\nInterval=500\n[Bot2]\nUsername=" + account2 + "\nPassword=pw-" + account2.toLower() +
            "\nServer=" + server.toLatin1() + "\nHome=" + home2 + "\nInterval=500\n";
        ok = ok && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(text) == text.size();
        return path;
    }
    // A process of the program with arguments, started (not waited for).
    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    const QString& executable = QStringLiteral(VEXALONE_EXE))
    {
        auto process = std::make_unique<QProcess>();
        prepare(*process, arguments, executable);
        process->start();
        return process;
    }
    void prepare(QProcess& process, const QStringList& arguments,
                 const QString& executable = QStringLiteral(VEXALONE_EXE)) const
    {
        process.setProcessEnvironment(environment);
        process.setProgram(executable);
        process.setArguments(arguments);
        process.setWorkingDirectory(dir.path());
    }
    // The window mode, drawn offscreen.
    void withoutDisplayForTheWindow()
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    bool ok = dir.isValid();
};

// The chat server with the accounts, on an address of the test program's own.
struct Server {
    explicit Server(int testProgramOctet)
    {
        address = privateLoopbackAddress(testProgramOctet).toString();
        error = process.start(
            address, {{"Alpha", "pw-alpha"}, {"Beta", "pw-beta"}, {"Gamma", "pw-gamma"}, {"Delta", "pw-delta"}});
    }
    // Both accounts of a Config.ini written by Sandbox::writeConfig in their homes.
    bool bothLoggedIn(int times = 1, const QByteArray& account1 = "Alpha", const QByteArray& account2 = "Beta")
    {
        return process.waitForCount("JOIN " + account1 + " Lounge A", times, kWaitMs) &&
               process.waitForCount("JOIN " + account2 + " Lounge B", times, kWaitMs);
    }
    ChatServerProcess process{QStringLiteral(CHATSERVER_EXE)};
    QString address;
    QString error;
};

inline bool endsWithin(QProcess& process, int ms)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

// SIGTERM, then the end within the wait, with status 0.
inline bool endsWithStatus0OnSigterm(QProcess& process)
{
    process.terminate();
    return endsWithin(process, kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline QStringList headlessWith(const QString& config)
{
    return {QStringLiteral("--headless"), QStringLiteral("--config"), config};
}
} // namespace ProgramSandbox
