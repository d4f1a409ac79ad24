#pragma once
// The program without a window (--headless): both sessions with their watchdogs and
// anti-idle timers, every entry printed on standard output, under a QCoreApplication, so
// that no display is needed. SIGINT, SIGTERM and SIGHUP close both connections and end
// the program with status 0. Nothing of QtGui or QtWidgets is made on this path.
class CommandLine;

int runHeadless(int argc, char* argv[], const CommandLine& commandLine);
