// Start-up of VeXaLoNe beside its floors: the time from the exec of the process until a
// loopback server accepts its connections (both accounts' for VeXaLoNe, the one of a
// floor), and the peak resident size of the process (VmHWM), read after it has settled.
// Both ends of the time are read from CLOCK_MONOTONIC: the exec by the child just before
// it execs, the accept by the server's own thread as it wakes for the connection (see
// AcceptClock), so neither this process's event loop nor a timer rounds them; should that
// thread wake after the connection's first bytes came, their kernel receive stamp counts
// instead. The time until the kernel received each login's first bytes is shown beside it.
//
// The window is set against bench_floor_window (the same window built by the program's
// own code, one socket, no session logic), the headless mode against
// bench_floor_headless (a QCoreApplication and one socket). For reference: bench_floor
// (an empty window and a tray icon: what the window's widgets cost), and the headless
// floor linking the window's libraries without using them (what one executable for both
// modes costs). All run from a fresh copy of their executable, the windows on the
// offscreen platform, and they take turns run by run so that all meet the same load.
// Usage: bench_startup [runs]   (default 7; medians and their ratios are reported)
#include "AcceptClock.h"
#include "BenchFigures.h"
#include "MonotonicClock.h"
#include "ProgramCopy.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
constexpr int kLoginWaitMs = 30000;
// After the logins, so that the first paint counts in the peak whenever it comes.
constexpr int kSettleMs = 1000;
constexpr double kWindowRatioTarget = 1.05;
constexpr double kHeadlessStartupRatioTarget = 1.25;
constexpr double kHeadlessRssRatioTarget = 1.15;

struct Run {
    double connectedMs = -1; // the last of its connections accepted
    double firstMs = -1;     // the first of them
    double loginMs = -1;     // the last of its logins' first bytes received
    double spawnMs = -1;     // from this process starting it to its exec
    int lateWakes = 0;       // connections whose accept thread woke after their bytes came
    double peakRssMb = -1;
};

// One program under measure: how it is started and the servers it must connect to.
struct Program {
    const char* name;
    const char* label; // its column
    QString executable;
    QByteArray configIni;
    QStringList args;
    std::vector<AcceptClock*> servers;
    std::vector<double> connectedMs, firstMs, loginMs, spawnMs, peakRssMb;
    int lateWakes = 0, connections = 0;
};

double sinceMs(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

// An empty reason: the run measured.
std::string runOnce(const Program& program, Run& run)
{
    ProgramCopy copy(program.executable, program.configIni);
    if (!copy.isValid())
        return "cannot copy the program";
    for (AcceptClock* server : program.servers)
        server->reset();
    if (!copy.start(program.args))
        return "did not start, or its exec was not timed";
    const qint64 deadlineNs = copy.execNs() + qint64(kLoginWaitMs) * 1000000;
    for (AcceptClock* server : program.servers) {
        const int leftMs = int(std::max<qint64>(0, (deadlineNs - monotonicNs()) / 1000000));
        const std::vector<AcceptClock::Connection> seen = server->waitFor(1, leftMs);
        if (seen.empty())
            return "made no connection within " + std::to_string(kLoginWaitMs) + " ms";
        const AcceptClock::Connection& first = seen.front();
        if (first.stampMissing)
            return "login arrived without a kernel receive timestamp";
        if (first.firstBytesNs < 0)
            return "sent no login within " + std::to_string(kLoginWaitMs) + " ms";
        const double connectedMs = sinceMs(copy.execNs(), first.connectedNs());
        run.lateWakes += first.wokeLate();
        run.connectedMs = std::max(run.connectedMs, connectedMs);
        run.firstMs = run.firstMs < 0 ? connectedMs : std::min(run.firstMs, connectedMs);
        run.loginMs = std::max(run.loginMs, sinceMs(copy.execNs(), first.firstBytesNs));
    }
    run.spawnMs = sinceMs(copy.spawnNs(), copy.execNs());
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const std::optional<qint64> peakKb = copy.peakRssKb();
    if (!peakKb)
        return "its peak resident size could not be read";
    run.peakRssMb = double(*peakKb) / 1024;
    copy.end();
    return {};
}

std::string pair(const char* ours, double oursValue, double floor, double ratio)
{
    return std::string(ours) + "=" + fixedDecimals(oursValue, 1) + "  floor=" + fixedDecimals(floor, 1) +
           "  ratio=" + fixedDecimals(ratio, 2);
}

void printRow(const std::string& name, const char* unit, const Run* runs, std::size_t count, double Run::*figure)
{
    std::printf("%-14s", (name + " " + unit).c_str());
    for (std::size_t p = 0; p < count; ++p)
        std::printf(" %10.1f", runs[p].*figure);
    std::printf("\n");
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    AcceptClock server1, server2;
    if (!server1.listen("bench_startup") || !server2.listen("bench_startup"))
        return 1;
    const auto hostPort = [](const AcceptClock& s) { return s.address() + ':' + QString::number(s.port()); };
    const QByteArray config = twoAccountConfig(hostPort(server1), hostPort(server2));
    const QStringList floorArgs{server1.address(), QString::number(server1.port())};
    const QString vexalone = QStringLiteral(VEXALONE_EXE);
    const std::vector<AcceptClock*> both{&server1, &server2}, one{&server1};

    enum { kWindow, kWindowFloor, kBareFloor, kHeadless, kHeadlessFloor, kHeadlessFloorLinked };
    Program programs[] = {
        {"vexalone", "window", vexalone, config, {}, both, {}, {}, {}, {}, {}},
        {"bench_floor_window",
         "win-floor",
         QStringLiteral(BENCH_FLOOR_WINDOW_EXE),
         {},
         floorArgs,
         one,
         {},
         {},
         {},
         {},
         {}},
        {"bench_floor", "bare-win", QStringLiteral(BENCH_FLOOR_EXE), {}, floorArgs, one, {}, {}, {}, {}, {}},
        {"vexalone --headless", "headless", vexalone, config, {QStringLiteral("--headless")}, both, {}, {}, {}, {}, {}},
        {"bench_floor_headless",
         "hl-floor",
         QStringLiteral(BENCH_FLOOR_HEADLESS_EXE),
         {},
         floorArgs,
         one,
         {},
         {},
         {},
         {},
         {}},
        {"bench_floor_headless_linked",
         "+gui libs",
         QStringLiteral(BENCH_FLOOR_HEADLESS_LINKED_EXE),
         {},
         floorArgs,
         one,
         {},
         {},
         {},
         {},
         {}},
    };
    constexpr std::size_t kPrograms = std::size(programs);

    std::printf("from exec: until connected (ms: the server's accept), until the login arrived (ms: the kernel's "
                "receive stamp),\nand peak RSS (MB); %d runs each after one warm-up, taking turns\n",
                runs);
    std::printf("%-14s", "run");
    for (const Program& program : programs)
        std::printf(" %10s", program.label);
    std::printf("\n");
    for (int i = 0; i <= runs; ++i) {
        Run run[kPrograms];
        for (std::size_t p = 0; p < kPrograms; ++p) {
            const std::string failure = runOnce(programs[p], run[p]);
            if (!failure.empty()) {
                std::fprintf(stderr, "bench_startup: run %d: %s: %s\n", i, programs[p].name, failure.c_str());
                return 1;
            }
            if (i > 0) {
                programs[p].connectedMs.push_back(run[p].connectedMs);
                programs[p].firstMs.push_back(run[p].firstMs);
                programs[p].loginMs.push_back(run[p].loginMs);
                programs[p].spawnMs.push_back(run[p].spawnMs);
                programs[p].peakRssMb.push_back(run[p].peakRssMb);
                programs[p].lateWakes += run[p].lateWakes;
                programs[p].connections += int(programs[p].servers.size());
            }
        }
        const std::string name = i == 0 ? std::string("warm-up") : std::to_string(i);
        printRow(name, "ms", run, kPrograms, &Run::connectedMs);
        printRow(name, "login", run, kPrograms, &Run::loginMs);
        printRow(name, "MB", run, kPrograms, &Run::peakRssMb);
    }
    const auto med = [&](int p, std::vector<double> Program::*figure) { return median(programs[p].*figure); };
    const auto ratio = [&](int ours, int floor, std::vector<double> Program::*figure) {
        return med(ours, figure) / med(floor, figure);
    };
    std::printf("%-14s", "median ms");
    for (std::size_t p = 0; p < kPrograms; ++p)
        std::printf(" %10.1f", med(int(p), &Program::connectedMs));
    std::printf("\n%-14s", "median login");
    for (std::size_t p = 0; p < kPrograms; ++p)
        std::printf(" %10.1f", med(int(p), &Program::loginMs));
    std::printf("\n%-14s", "median MB");
    for (std::size_t p = 0; p < kPrograms; ++p)
        std::printf(" %10.1f", med(int(p), &Program::peakRssMb));
    std::vector<double> spawns;
    for (const Program& program : programs)
        spawns.insert(spawns.end(), program.spawnMs.begin(), program.spawnMs.end());
    std::printf("\nnot counted: starting a process until its exec, median %.2f ms\n", median(spawns));
    int lateWakes = 0, connections = 0;
    for (const Program& program : programs) {
        lateWakes += program.lateWakes;
        connections += program.connections;
    }
    std::printf("the accept thread %s at real-time priority; it woke after the login's bytes had come in %d of %d "
                "connections, which count at the bytes' kernel stamp\n",
                server1.realtime() && server2.realtime() ? "ran" : "could not run", lateWakes, connections);
    // Each pair ran back to back, so a ratio per run cancels load that drifts slowly.
    const auto pairedRatio = [&](int ours, int floor, std::vector<double> Program::*figure) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < (programs[ours].*figure).size(); ++i)
            ratios.push_back((programs[ours].*figure)[i] / (programs[floor].*figure)[i]);
        return median(ratios);
    };
    std::printf("median of the per-run ratios: window / its floor %.2f (start-up) and %.2f (peak RSS); headless / its "
                "floor %.2f and %.2f\n",
                pairedRatio(kWindow, kWindowFloor, &Program::connectedMs),
                pairedRatio(kWindow, kWindowFloor, &Program::peakRssMb),
                pairedRatio(kHeadless, kHeadlessFloor, &Program::connectedMs),
                pairedRatio(kHeadless, kHeadlessFloor, &Program::peakRssMb));
    std::printf("the first account connected: window %.1f ms, headless %.1f ms (the last: %.1f and %.1f)\n",
                med(kWindow, &Program::firstMs), med(kHeadless, &Program::firstMs), med(kWindow, &Program::connectedMs),
                med(kHeadless, &Program::connectedMs));
    std::printf("until the login arrived: window %.1f ms vs its floor %.1f ms (%.2f); headless %.1f ms vs its floor "
                "%.1f ms (%.2f)\n",
                med(kWindow, &Program::loginMs), med(kWindowFloor, &Program::loginMs),
                ratio(kWindow, kWindowFloor, &Program::loginMs), med(kHeadless, &Program::loginMs),
                med(kHeadlessFloor, &Program::loginMs), ratio(kHeadless, kHeadlessFloor, &Program::loginMs));
    std::printf("for reference, an empty window with a tray icon: connected %.1f ms, peak RSS %.1f MB; "
                "the window's floor / it: %.2f and %.2f\n",
                med(kBareFloor, &Program::connectedMs), med(kBareFloor, &Program::peakRssMb),
                ratio(kWindowFloor, kBareFloor, &Program::connectedMs),
                ratio(kWindowFloor, kBareFloor, &Program::peakRssMb));
    std::printf("for reference, the headless floor linking QtGui and QtWidgets: connected %.1f ms, peak RSS %.1f MB; "
                "vexalone --headless / it: %.2f and %.2f\n",
                med(kHeadlessFloorLinked, &Program::connectedMs), med(kHeadlessFloorLinked, &Program::peakRssMb),
                ratio(kHeadless, kHeadlessFloorLinked, &Program::connectedMs),
                ratio(kHeadless, kHeadlessFloorLinked, &Program::peakRssMb));
    std::printf("headless beside the window: connected %.1f ms vs %.1f ms, peak RSS %.1f MB vs %.1f MB (%.2f and "
                "%.2f)\n",
                med(kHeadless, &Program::connectedMs), med(kWindow, &Program::connectedMs),
                med(kHeadless, &Program::peakRssMb), med(kWindow, &Program::peakRssMb),
                ratio(kHeadless, kWindow, &Program::connectedMs), ratio(kHeadless, kWindow, &Program::peakRssMb));

    struct Figure {
        const char* name;
        const char* ours;
        int oursIndex, floor;
        std::vector<double> Program::*figure;
        double target; // 0: a figure with no target
    };
    const Figure figures[] = {
        {"startup_ms", "window", kWindow, kWindowFloor, &Program::connectedMs, kWindowRatioTarget},
        {"peak_rss_mb", "window", kWindow, kWindowFloor, &Program::peakRssMb, kWindowRatioTarget},
        {"headless_start_ms", "headless", kHeadless, kHeadlessFloor, &Program::connectedMs,
         kHeadlessStartupRatioTarget},
        {"headless_rss_mb", "headless", kHeadless, kHeadlessFloor, &Program::peakRssMb, kHeadlessRssRatioTarget},
    };
    for (const Figure& f : figures) {
        const double r = ratio(f.oursIndex, f.floor, f.figure);
        const std::string values = pair(f.ours, med(f.oursIndex, f.figure), med(f.floor, f.figure), r);
        if (f.target > 0)
            printFigure(f.name, values, "target<=" + fixedDecimals(f.target, 2), r <= f.target);
        else
            printInfo(f.name, values);
    }
    return 0;
}
