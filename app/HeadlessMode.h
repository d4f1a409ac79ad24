#pragma once
// The program without a window (--headless): both sessions with their watchdogs and
// anti-idle timers, every entry printed on standard output, under a QCoreApplication, so
// that no display is needed. Without a usable Config.ini it says why and ends with
// status 78 at once. SIGINT and SIGTERM close both connections and end the program with
// status 0; SIGHUP re-reads Config.ini. A standard output nobody reads holds nothing up.
// Nothing of QtGui or QtWidgets is made on this path.
class CommandLine;

int runHeadless(int argc, char* argv[], const CommandLine& commandLine);
