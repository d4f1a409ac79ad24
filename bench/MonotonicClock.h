#pragma once
// The one clock of the start-up benchmark: the moment of the exec, of an accept and of a
// login's arrival are all read from it, in ns. Safe to call between fork and exec.
#include <QtGlobal>

#include <time.h>

inline qint64 toNs(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return toNs(now);
}
