// Throughput of ServerTextHandler::HandleServerText on arrivals of realistic server lines,
// beside a bare memchr count of the CR LFs in the same bytes, which no line handling can beat.
// Usage: bench_server_text [samples]   (default 7; the median sample is reported)
#include "ServerTraffic.h"
#include "bots/ServerTextHandler.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kMinBytesPerSample = 64 * 1024 * 1024;

struct Arrival {
    QByteArray bytes;
    qint64 errorLines = 0;
};

// Whole lines up to the given size: the arrival ends with a CR LF.
Arrival makeArrival(qsizetype size)
{
    ServerTraffic traffic(1019);
    Arrival arrival;
    for (;;) {
        const QByteArray line = traffic.realistic();
        if (arrival.bytes.size() + line.size() > size)
            break;
        arrival.bytes += line;
        arrival.errorLines += line.startsWith("1019 ");
    }
    return arrival;
}

qint64 countLineEnds(const QByteArray& bytes)
{
    qint64 count = 0;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (!p)
            break;
        count += p + 1 < end && p[1] == '\n';
        ++p;
    }
    return count;
}

// Megabytes per second of one sample: enough calls of work to pass kMinBytesPerSample.
template <typename Work>
double megabytesPerSecond(qsizetype bytesPerCall, Work&& work)
{
    const qint64 calls = std::max<qint64>(1, kMinBytesPerSample / bytesPerCall);
    const auto start = Clock::now();
    for (qint64 call = 0; call < calls; ++call) {
        // Lets no call be folded into another: the bytes could have changed in between.
        asm volatile("" ::: "memory");
        work();
    }
    const std::chrono::duration<double> seconds = Clock::now() - start;
    return double(bytesPerCall) * double(calls) / seconds.count() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("HandleServerText vs a memchr count of CR LF (the floor), median of %d samples, MB = 10^6 bytes\n",
                samples);
    std::printf("%-10s %8s %8s %14s %12s %7s %9s\n", "arrival", "lines", "errors", "handler MB/s", "floor MB/s",
                "ratio", "ns/line");

    struct Size {
        const char* label;
        qsizetype bytes;
    };
    bool allCounted = true;
    for (const Size& size : {Size{"1 KiB", 1024}, Size{"1 MiB", 1024 * 1024}, Size{"16 MiB", 16 * 1024 * 1024}}) {
        const Arrival arrival = makeArrival(size.bytes);
        const qint64 lineCount = countLineEnds(arrival.bytes);

        ServerTextHandler handler;
        qint64 errorsSeen = 0;
        handler.onServerError = [&errorsSeen](const QByteArray&) { ++errorsSeen; };
        qint64 handlerCalls = 0;
        qint64 lineEnds = 0;
        // Handler and floor samples alternate, so that both meet the same load on the machine;
        // the ratio is taken per pair.
        std::vector<double> handlerRates, floorRates, ratios;
        for (int sample = 0; sample < samples; ++sample) {
            handlerRates.push_back(megabytesPerSecond(arrival.bytes.size(), [&] {
                handler.HandleServerText(arrival.bytes);
                ++handlerCalls;
            }));
            floorRates.push_back(
                megabytesPerSecond(arrival.bytes.size(), [&] { lineEnds += countLineEnds(arrival.bytes); }));
            ratios.push_back(handlerRates.back() / floorRates.back());
        }

        // The handler must really have seen every error line, and the floor every line end.
        allCounted = allCounted && errorsSeen == arrival.errorLines * handlerCalls && lineEnds % lineCount == 0;
        const double handlerRate = median(handlerRates);
        std::printf("%-10s %8lld %8lld %14.0f %12.0f %7.2f %9.1f\n", size.label, static_cast<long long>(lineCount),
                    static_cast<long long>(arrival.errorLines), handlerRate, median(floorRates), median(ratios),
                    double(arrival.bytes.size()) / lineCount / handlerRate * 1e3);
    }
    if (!allCounted) {
        std::fprintf(stderr, "error lines or line ends miscounted\n");
        return 1;
    }
    return 0;
}
