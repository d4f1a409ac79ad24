#pragma once
// Ends the process at once, from inside the handler that calls it: no further
// event, timer, socket or window handler runs. Open sockets go with the process.
[[noreturn]] void endProgram();
