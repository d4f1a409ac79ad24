#pragma once
// How the benchmarks run a program: a copy of its executable in a private folder,
// with a Config.ini beside it when one is given (VeXaLoNe finds it there first) and
// VeXaLoNe's window module when one lies beside the executable, on
// the offscreen platform, so that no display is needed, and with its XDG state and
// configuration folders (the session logs) in the private folder too. The child notes
// the moment of its exec on the benchmarks' monotonic clock.
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <optional>

// A Config.ini for VeXaLoNe with its two accounts on the given servers.
QByteArray twoAccountConfig(const QString& server1, const QString& server2);

class ProgramCopy {
public:
    ProgramCopy(const QString& executable, const QByteArray& configIni = {});
    ~ProgramCopy();

    bool isValid() const { return m_valid; }
    bool start(const QStringList& args = {});
    // After start(): CLOCK_MONOTONIC in ns as the child was about to exec, and as this
    // process was about to start it (the difference is the cost of the spawn); -1 if unknown.
    qint64 execNs() const { return m_execNs; }
    qint64 spawnNs() const { return m_spawnNs; }
    // Figures of the running process, from /proc.
    std::optional<qint64> peakRssKb() const;
    std::optional<qint64> cpuTicks() const;
    std::map<int, qint64> threadCpuNs() const;
    // Terminates the process and waits for it.
    void end();

private:
    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_process;
    bool m_valid = false;
    qint64 m_execNs = -1;
    qint64 m_spawnNs = -1;
};
