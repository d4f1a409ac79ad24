#pragma once
// Memory and CPU figures of a process as the kernel counts them, read from
// /proc, so that no figure depends on what an allocator believes it holds.
#include <QtGlobal>

#include <map>
#include <optional>
#include <string>

// A "Vm..." field of /proc/<pid>/status in KiB; pid "self" is this process.
std::optional<qint64> procStatusKb(const std::string& pid, const char* field);

// Starts this process's peak resident size (VmHWM) afresh from its current
// resident size, so that a later peak belongs to what ran in between.
bool resetPeakRss();

// User plus system CPU time of a process, in clock ticks (sysconf(_SC_CLK_TCK)).
std::optional<qint64> procCpuTicks(const std::string& pid);

// Time on a CPU of each thread of a process, in nanoseconds, by thread id, from
// /proc/<pid>/task/*/schedstat. Exact, where clock ticks only sample: a process
// that wakes briefly once a second is charged a whole tick whenever one falls
// inside a wake-up and nothing otherwise.
std::map<int, qint64> procThreadCpuNs(const std::string& pid);

// CPU time the threads used between two readings; a thread that started in
// between counts from zero, and one that ended is left out.
qint64 cpuNsBetween(const std::map<int, qint64>& before, const std::map<int, qint64>& after);
