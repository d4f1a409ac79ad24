/*
 * Computes medians and prints the benchmarks' fixed-width summary lines, flushing after each one.
 */
#include "BenchFigures.h"

#include <algorithm>
#include <cstdio>

double median(std::vector<double> values)
{
    // An empty input gives 0.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // For an even count, the two middle values are averaged: {1,5,2,8} sorts to 1,2,5,8 and gives
    // 3.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {
void printLine(const char* name, const std::string& values, const std::string& target, const char* verdict)
{
    std::printf("%-18s %-48s %-14s %s\n", name, values.c_str(), target.c_str(), verdict);
    // Flushed so that each line reaches a pipe at once.
    std::fflush(stdout);
}
} // namespace

void printFigure(const char* name, const std::string& values, const std::string& target, bool pass)
{
    printLine(name, values, target, pass ? "PASS" : "MISS");
}

void printInfo(const char* name, const std::string& values)
{
    printLine(name, values, "target=none", "INFO");
}

std::string fixedDecimals(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
