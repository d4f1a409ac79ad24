// Start-up of VeXaLoNe beside the toolkit's floor (bench_floor): the time from the
// start of the process until a loopback server has received the login lines (both
// accounts' for VeXaLoNe, the floor's one line for the floor), and the peak
// resident size of the process (VmHWM), read just before it is ended. All run on
// the offscreen platform from a fresh copy of their executable, and they take turns
// run by run so that all meet the same load on the machine. The targets are set
// against the floor; the floor with one line of text is shown beside it, for
// reference only, as the share of the gap that any window showing text pays.
// Usage: bench_startup [runs]   (default 7; medians and their ratios are reported)
#include "BenchFigures.h"
#include "LoginServer.h"
#include "ProgramCopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr quint16 kPort = 6112;
constexpr int kLoginWaitMs = 30000;
// After the logins, so that the first paint counts in the peak whenever it comes.
constexpr int kSettleMs = 1000;
constexpr double kStartupRatioTarget = 1.2;
constexpr double kPeakRssRatioTarget = 1.15;
const QString kServer1 = QStringLiteral("127.92.0.1");
const QString kServer2 = QStringLiteral("127.92.0.2");

struct Run {
    double ms = -1;
    double peakRssMb = -1;
    bool ok() const { return ms >= 0 && peakRssMb >= 0; }
};

// One program under measure: how it is started and which logins end its start-up.
struct Program {
    const char* name;
    QString executable;
    QByteArray configIni;
    QStringList args;
    int logins;
    std::vector<LoginServer*> servers;
    std::vector<double> ms, peakRssMb;
};

Run runOnce(const Program& program)
{
    Run run;
    ProgramCopy copy(program.executable, program.configIni);
    if (!copy.isValid())
        return run;
    for (LoginServer* server : program.servers)
        server->resetCounts();
    const auto loginsSeen = [&program] {
        int n = 0;
        for (const LoginServer* server : program.servers)
            n += server->loginCount();
        return n;
    };
    QEventLoop loop;
    QElapsedTimer clock;
    for (LoginServer* server : program.servers) {
        QObject::connect(server, &LoginServer::loginReceived, &loop, [&] {
            if (run.ms < 0 && loginsSeen() >= program.logins) {
                run.ms = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        });
    }
    QTimer::singleShot(kLoginWaitMs, &loop, &QEventLoop::quit);
    clock.start();
    if (!copy.start(program.args))
        return run;
    loop.exec();
    if (run.ms < 0)
        return run;
    QEventLoop settle;
    QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
    settle.exec();
    if (const std::optional<qint64> peakKb = copy.peakRssKb())
        run.peakRssMb = double(*peakKb) / 1024;
    copy.end();
    return run;
}

std::string pair(double ours, double floor, int decimals, double ratio)
{
    return "vexalone=" + fixedDecimals(ours, decimals) + "  floor=" + fixedDecimals(floor, decimals) + "  ratio=" + fixedDecimals(ratio, 2);
}
}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    LoginServer server1(false), server2(false);
    if (!server1.listen(kServer1, kPort, "bench_startup") || !server2.listen(kServer2, kPort, "bench_startup"))
        return 1;
    const QByteArray config = twoAccountConfig(kServer1, kServer2);
    const QStringList floorArgs{kServer1, QString::number(kPort)};

    std::printf("start-up to the logins received, and peak RSS; offscreen; %d runs each after one warm-up\n", runs);
    std::printf("%-8s %10s %10s %10s   %10s %10s %10s\n", "run", "ours ms", "floor ms", "+text ms", "ours MB",
                "floor MB", "+text MB");
    Program programs[] = {
        {"vexalone", QStringLiteral(VEXALONE_EXE), config, {}, 2, {&server1, &server2}, {}, {}},
        {"bench_floor", QStringLiteral(BENCH_FLOOR_EXE), {}, floorArgs, 1, {&server1}, {}, {}},
        {"bench_floor --text", QStringLiteral(BENCH_FLOOR_EXE), {}, QStringList{"--text"} + floorArgs, 1,
         {&server1}, {}, {}},
    };
    for (int i = 0; i <= runs; ++i) {
        Run run[std::size(programs)];
        for (std::size_t p = 0; p < std::size(programs); ++p) {
            run[p] = runOnce(programs[p]);
            if (!run[p].ok()) {
                std::fprintf(stderr, "bench_startup: run %d: %s did not log in within %d ms\n", i, programs[p].name,
                             kLoginWaitMs);
                return 1;
            }
            if (i > 0) {
                programs[p].ms.push_back(run[p].ms);
                programs[p].peakRssMb.push_back(run[p].peakRssMb);
            }
        }
        std::printf("%-8s %10.1f %10.1f %10.1f   %10.1f %10.1f %10.1f\n",
                    i == 0 ? "warm-up" : std::to_string(i).c_str(), run[0].ms, run[1].ms, run[2].ms,
                    run[0].peakRssMb, run[1].peakRssMb, run[2].peakRssMb);
    }
    const Program &ours = programs[0], &floor = programs[1], &text = programs[2];
    std::printf("for reference, the floor with one line of text: start-up %.1f ms, peak RSS %.1f MB; "
                "vexalone / it: %.2f and %.2f\n",
                median(text.ms), median(text.peakRssMb), median(ours.ms) / median(text.ms),
                median(ours.peakRssMb) / median(text.peakRssMb));
    const double msRatio = median(ours.ms) / median(floor.ms);
    const double rssRatio = median(ours.peakRssMb) / median(floor.peakRssMb);
    printFigure("startup_ms", pair(median(ours.ms), median(floor.ms), 1, msRatio),
                "target<=" + fixedDecimals(kStartupRatioTarget, 1), msRatio <= kStartupRatioTarget);
    printFigure("peak_rss_mb", pair(median(ours.peakRssMb), median(floor.peakRssMb), 1, rssRatio),
                "target<=" + fixedDecimals(kPeakRssRatioTarget, 2), rssRatio <= kPeakRssRatioTarget);
    return 0;
}
