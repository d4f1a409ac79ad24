/*
 * Reads process figures straight from Linux /proc files. These are status fields in KiB, user plus
 * system ticks from stat, and per-thread on-CPU nanoseconds from schedstat, plus a peak-RSS reset
 * through clear_refs. A missing file yields nullopt or an empty map.
 */
#include "ProcStatus.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

std::optional<qint64> procStatusKb(const std::string& pid, const char* field)
{
    std::ifstream status("/proc/" + pid + "/status");
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        // A line such as "VmHWM:   12345 kB" yields 12345, because stoll skips the leading blanks
        // and stops at " kB".
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return std::nullopt;
}

bool resetPeakRss()
{
    // 5 resets the peak; it leaves the page tables alone.
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

std::optional<qint64> procCpuTicks(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string all;
    std::getline(stat, all);
    // The command name in parentheses may hold blanks, so counting starts after
    // it: state is field 3, utime and stime are fields 14 and 15.
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // close + 2 skips the ')' and the blank after it, so the stream starts at field 3. Eleven
    // skips then pass fields 3 to 13.
    std::istringstream fields(all.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    qint64 utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return std::nullopt;
    return utime + stime;
}

std::map<int, qint64> procThreadCpuNs(const std::string& pid)
{
    std::map<int, qint64> threads;
    const std::string taskDir = "/proc/" + pid + "/task";
    DIR* dir = ::opendir(taskDir.c_str());
    if (!dir)
        return threads;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream schedstat(taskDir + '/' + entry->d_name + "/schedstat");
        qint64 onCpuNs = 0;
        // The first schedstat number is the time on CPU in ns. A thread that ended between readdir
        // and the open is simply left out.
        if (schedstat >> onCpuNs)
            threads[std::stoi(entry->d_name)] = onCpuNs;
    }
    ::closedir(dir);
    return threads;
}

qint64 cpuNsBetween(const std::map<int, qint64>& before, const std::map<int, qint64>& after)
{
    qint64 used = 0;
    for (const auto& [tid, ns] : after) {
        const auto earlier = before.find(tid);
        used += ns - (earlier == before.end() ? 0 : earlier->second);
    }
    return used;
}
