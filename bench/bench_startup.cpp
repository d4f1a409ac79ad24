// Start-up of VeXaLoNe beside the toolkit's floors: the time from the start of the
// process until a loopback server has received the login lines (both accounts' for
// VeXaLoNe, the floor's one line for a floor), and the peak resident size of the process
// (VmHWM), read just before it is ended. The window is set against bench_floor (a
// window, a tray icon, one socket), the headless mode against bench_floor_headless (a
// QCoreApplication and one socket). All run from a fresh copy of their executable, the
// windows on the offscreen platform, and they take turns run by run so that all meet the
// same load on the machine. For reference only: the floor with one line of text (the
// share of the gap that any window showing text pays), and the headless floor linking
// the window's libraries without using them (the share that one executable for both
// modes pays).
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
constexpr double kHeadlessRatioTarget = 1.3;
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
    const char* label; // its column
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
    return "vexalone=" + fixedDecimals(ours, decimals) + "  floor=" + fixedDecimals(floor, decimals) +
           "  ratio=" + fixedDecimals(ratio, 2);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    LoginServer server1(false), server2(false);
    if (!server1.listen(kServer1, kPort, "bench_startup") || !server2.listen(kServer2, kPort, "bench_startup"))
        return 1;
    const QByteArray config = twoAccountConfig(kServer1, kServer2);
    const QStringList floorArgs{kServer1, QString::number(kPort)};
    const QString vexalone = QStringLiteral(VEXALONE_EXE);
    const std::vector<LoginServer*> both{&server1, &server2}, one{&server1};

    enum { kWindow, kFloor, kFloorText, kHeadless, kHeadlessFloor, kHeadlessFloorLinked };
    Program programs[] = {
        {"vexalone", "window", vexalone, config, {}, 2, both, {}, {}},
        {"bench_floor", "floor", QStringLiteral(BENCH_FLOOR_EXE), {}, floorArgs, 1, one, {}, {}},
        {"bench_floor --text",
         "+text",
         QStringLiteral(BENCH_FLOOR_EXE),
         {},
         QStringList{"--text"} + floorArgs,
         1,
         one,
         {},
         {}},
        {"vexalone --headless", "headless", vexalone, config, {QStringLiteral("--headless")}, 2, both, {}, {}},
        {"bench_floor_headless", "hl-floor", QStringLiteral(BENCH_FLOOR_HEADLESS_EXE), {}, floorArgs, 1, one, {}, {}},
        {"bench_floor_headless_linked",
         "+gui libs",
         QStringLiteral(BENCH_FLOOR_HEADLESS_LINKED_EXE),
         {},
         floorArgs,
         1,
         one,
         {},
         {}},
    };

    std::printf("start-up to the logins received (ms), and peak RSS (MB); %d runs each after one warm-up\n", runs);
    std::printf("%-12s", "run");
    for (const Program& program : programs)
        std::printf(" %10s", program.label);
    std::printf("\n");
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
        const std::string name = i == 0 ? std::string("warm-up") : std::to_string(i);
        std::printf("%-12s", (name + " ms").c_str());
        for (const Run& r : run)
            std::printf(" %10.1f", r.ms);
        std::printf("\n%-12s", (name + " MB").c_str());
        for (const Run& r : run)
            std::printf(" %10.1f", r.peakRssMb);
        std::printf("\n");
    }
    const auto ratio = [&](int ours, int floor, std::vector<double> Program::*figure) {
        return median(programs[ours].*figure) / median(programs[floor].*figure);
    };
    std::printf("for reference, the floor with one line of text: start-up %.1f ms, peak RSS %.1f MB; "
                "vexalone / it: %.2f and %.2f\n",
                median(programs[kFloorText].ms), median(programs[kFloorText].peakRssMb),
                ratio(kWindow, kFloorText, &Program::ms), ratio(kWindow, kFloorText, &Program::peakRssMb));
    std::printf("for reference, the headless floor linking QtGui and QtWidgets: start-up %.1f ms, peak RSS %.1f MB; "
                "vexalone --headless / it: %.2f and %.2f\n",
                median(programs[kHeadlessFloorLinked].ms), median(programs[kHeadlessFloorLinked].peakRssMb),
                ratio(kHeadless, kHeadlessFloorLinked, &Program::ms),
                ratio(kHeadless, kHeadlessFloorLinked, &Program::peakRssMb));
    std::printf(
        "headless beside the window: start-up %.1f ms vs %.1f ms, peak RSS %.1f MB vs %.1f MB (%.2f and %.2f)\n",
        median(programs[kHeadless].ms), median(programs[kWindow].ms), median(programs[kHeadless].peakRssMb),
        median(programs[kWindow].peakRssMb), ratio(kHeadless, kWindow, &Program::ms),
        ratio(kHeadless, kWindow, &Program::peakRssMb));

    struct Figure {
        const char* name;
        int ours, floor;
        std::vector<double> Program::*figure;
        double target;
    };
    const Figure figures[] = {
        {"startup_ms", kWindow, kFloor, &Program::ms, kStartupRatioTarget},
        {"peak_rss_mb", kWindow, kFloor, &Program::peakRssMb, kPeakRssRatioTarget},
        {"headless_start_ms", kHeadless, kHeadlessFloor, &Program::ms, kHeadlessRatioTarget},
        {"headless_rss_mb", kHeadless, kHeadlessFloor, &Program::peakRssMb, kHeadlessRatioTarget},
    };
    for (const Figure& f : figures) {
        const double r = ratio(f.ours, f.floor, f.figure);
        printFigure(f.name, pair(median(programs[f.ours].*f.figure), median(programs[f.floor].*f.figure), 1, r),
                    "target<=" + fixedDecimals(f.target, 2), r <= f.target);
    }
    return 0;
}
