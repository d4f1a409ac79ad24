/*
 * Writes standard output before standard error, flushes both, and returns the exit status.
 */
#include "app/ProgramReply.h"

#include <cstdio>

int ProgramReply::print() const
{
    std::fwrite(standardOutput.constData(), 1, size_t(standardOutput.size()), stdout);
    std::fwrite(standardError.constData(), 1, size_t(standardError.size()), stderr);
    std::fflush(nullptr);
    return exitCode;
}
