/*
 * Flushes all C streams, then exits at once: no destructors or atexit handlers run.
 */
#include "app/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

void endProgram()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
