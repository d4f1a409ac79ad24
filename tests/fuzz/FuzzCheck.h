#pragma once
// The harnesses' one way to fail: a property that must hold for every input did not, so the
// input is a finding. abort() lets libFuzzer keep the input as a crash file.
#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", property);
    std::abort();
}
