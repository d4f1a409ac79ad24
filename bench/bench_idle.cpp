// CPU time that VeXaLoNe uses while idle: both accounts logged in to loopback
// servers that confirm the login and then say nothing, as a quiet channel does.
// The figure is the process's user plus system time from /proc/<pid>/stat over the
// period, as a share of one core.
// Usage: bench_idle [seconds]   (default 60; a shorter period gives a coarser figure)
#include "BenchFigures.h"
#include "LoginServer.h"
#include "ProcStatus.h"
#include "ProgramCopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int kLoginWaitMs = 30000;
// The connect lines, the first paint and the first watchdog tick are start-up's.
constexpr int kSettleMs = 2000;
constexpr double kTargetPercent = 0.1;
const QString kServer1 = QStringLiteral("127.92.1.1");
const QString kServer2 = QStringLiteral("127.92.1.2");

void runEventLoop(int ms, const std::function<bool()>& until = {})
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QTimer poll;
    if (until) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (until())
                loop.quit();
        });
        poll.start(10);
    }
    loop.exec();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    LoginServer server1(true), server2(true);
    if (!server1.listen(kServer1, "bench_idle") || !server2.listen(kServer2, "bench_idle"))
        return 1;
    ProgramCopy copy(QStringLiteral(VEXALONE_EXE), twoAccountConfig(server1.hostPort(), server2.hostPort()));
    if (!copy.isValid() || !copy.start()) {
        std::fprintf(stderr, "bench_idle: cannot start vexalone\n");
        return 1;
    }
    runEventLoop(kLoginWaitMs, [&] { return server1.loginCount() == 1 && server2.loginCount() == 1; });
    if (server1.loginCount() != 1 || server2.loginCount() != 1) {
        std::fprintf(stderr, "bench_idle: vexalone did not log both accounts in within %d ms\n", kLoginWaitMs);
        return 1;
    }
    runEventLoop(kSettleMs);

    const std::optional<qint64> before = copy.cpuTicks();
    const std::map<int, qint64> threadsBefore = copy.threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    runEventLoop(seconds * 1000);
    const std::optional<qint64> after = copy.cpuTicks();
    const std::map<int, qint64> threadsAfter = copy.threadCpuNs();
    const double elapsedS = double(clock.elapsed()) / 1000;
    if (!before || !after || threadsAfter.empty()) {
        std::fprintf(stderr, "bench_idle: cannot read /proc for vexalone\n");
        return 1;
    }
    // Both accounts must have stayed logged in on their first connection, or the
    // period was not idle.
    const bool stayed = server1.openConnections() == 1 && server2.openConnections() == 1 && server1.loginCount() == 1 &&
                        server2.loginCount() == 1;
    const double ticksPerS = double(::sysconf(_SC_CLK_TCK));
    const double tickCpuS = double(*after - *before) / ticksPerS;
    const double cpuS = double(cpuNsBetween(threadsBefore, threadsAfter)) / 1e9;
    const double percent = cpuS / elapsedS * 100;
    std::printf("idle: %.1f s with both accounts logged in and quiet; CPU %.4f s by the scheduler's count "
                "(%.2f s by clock ticks of %.0f ms, which only sample)%s\n",
                elapsedS, cpuS, tickCpuS, 1000 / ticksPerS, stayed ? "" : "; a connection dropped during the period");
    printFigure("idle_cpu_pct", "vexalone=" + fixedDecimals(percent, 3) + "  seconds=" + fixedDecimals(elapsedS, 0),
                "target<" + fixedDecimals(kTargetPercent, 1), stayed && percent < kTargetPercent);
    copy.end();
    return stayed ? 0 : 1;
}
