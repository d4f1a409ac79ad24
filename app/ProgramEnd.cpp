#include "app/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

void EndProgram()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
