#pragma once
// The benchmarks' common output: medians, and one summary line per figure with
// its target, in the form bench/run_all.sh collects:
//   NAME  key=value ...  target<=X  PASS|MISS
// or, for a figure reported without a target:
//   NAME  key=value ...  target=none  INFO
#include <string>
#include <vector>

double median(std::vector<double> values);

// values: the "key=value" fields; target: as printed, e.g. "target<=1.2".
void printFigure(const char* name, const std::string& values, const std::string& target, bool pass);
void printInfo(const char* name, const std::string& values);

// A value with the given number of decimals, for the "key=value" fields.
std::string fixedDecimals(double value, int decimals);
