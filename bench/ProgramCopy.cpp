/*
 * Prepares a private copy of a program in a temporary folder and runs it with a controlled
 * environment. The constructor copies the executable, the window module when present and
 * Config.ini when one is given, and sets up the runtime folder; it returns early, leaving m_valid
 * false, at the first failed step. start() records the spawn time here and the exec time in the
 * child, passed back through a pipe. The /proc queries use the running process's pid, and end()
 * escalates from terminate to kill.
 */
#include "ProgramCopy.h"

#include "MonotonicClock.h"
#include "ProcStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kEndWaitMs = 5000;
}

QByteArray twoAccountConfig(const QString& server1, const QString& server2)
{
    return "[Bot1]\nUsername=BenchOne\nPassword=pw-one\nServer=" + server1.toLatin1() +
           "\nHome=Idle Lounge\nInterval=10000\n[Bot2]\nUsername=BenchTwo\nPassword=pw-two\nServer=" +
           server2.toLatin1() + "\nHome=Idle Lounge\nInterval=10000\n";
}

ProgramCopy::ProgramCopy(const QString& executable, const QByteArray& configIni)
{
    // A temporary folder that could not be created leaves the copy invalid.
    if (!m_dir.isValid())
        return;
    m_program = m_dir.filePath(QFileInfo(executable).fileName());
    if (!QFile::copy(executable, m_program))
        return;
    // VeXaLoNe's window lives in a module that it looks for beside itself first.
    const QString moduleName = QFileInfo(QStringLiteral(VEXALONE_WINDOW_MODULE)).fileName();
    const QString module = QFileInfo(executable).dir().filePath(moduleName);
    // A missing module is skipped, but a failed copy of one that exists invalidates the whole
    // copy.
    if (QFileInfo::exists(module) && !QFile::copy(module, m_dir.filePath(moduleName)))
        return;
    if (!configIni.isEmpty()) {
        QFile config(m_dir.filePath(QStringLiteral("Config.ini")));
        // A short write counts as a failure.
        if (!config.open(QIODevice::WriteOnly) || config.write(configIni) != configIni.size())
            return;
    }
    // A private runtime folder silences Qt's warning about a missing one.
    const QString runtimeDir = m_dir.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtimeDir) ||
        !QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // The program's logs and the search for its configuration stay in the private folder.
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    m_process.setProcessEnvironment(env);
    m_process.setProgram(m_program);
    // Its warnings (no tray on the offscreen platform) would bury the figures.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_valid = true;
}

ProgramCopy::~ProgramCopy()
{
    end();
}

bool ProgramCopy::start(const QStringList& args)
{
    // Cleared first so that a failed start reports -1 for both times.
    m_execNs = m_spawnNs = -1;
    int stampPipe[2];
    // O_CLOEXEC closes the child's copies at exec, so only this process holds the write end
    // afterwards.
    if (pipe2(stampPipe, O_CLOEXEC) != 0)
        return false;
    const int stampOut = stampPipe[1];
    // Runs in the child, the last thing before its exec; only async-signal-safe calls.
    m_process.setChildProcessModifier([stampOut] {
        const qint64 now = monotonicNs();
        // A child that cannot report its stamp exits with status 127 instead of running
        // unmeasured.
        if (write(stampOut, &now, sizeof now) != sizeof now)
            _exit(127);
    });
    m_process.setArguments(args);
    m_spawnNs = monotonicNs();
    m_process.start();
    const bool started = m_process.waitForStarted();
    // With this process's write end closed, the read returns 0 rather than blocking if the child
    // never wrote.
    close(stampPipe[1]);
    qint64 execNs = -1;
    if (started && read(stampPipe[0], &execNs, sizeof execNs) == sizeof execNs)
        m_execNs = execNs;
    close(stampPipe[0]);
    // A process that started but whose stamp was not read still counts as a failed start.
    return started && m_execNs >= 0;
}

std::optional<qint64> ProgramCopy::peakRssKb() const
{
    return procStatusKb(std::to_string(m_process.processId()), "VmHWM");
}

std::optional<qint64> ProgramCopy::cpuTicks() const
{
    return procCpuTicks(std::to_string(m_process.processId()));
}

std::map<int, qint64> ProgramCopy::threadCpuNs() const
{
    return procThreadCpuNs(std::to_string(m_process.processId()));
}

void ProgramCopy::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Waits up to 5 s after SIGTERM, then sends SIGKILL and waits another 5 s.
    if (!m_process.waitForFinished(kEndWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kEndWaitMs);
    }
}
