#pragma once
// The program with its window: the window, its panes and its tray icon over both
// sessions. A copy refused an account that another copy keeps logged in says so in a
// message box and ends with status 1 when the box is closed, or at once on SIGINT or
// SIGTERM. SIGINT and SIGTERM end the program as the Exit command does; SIGHUP re-reads
// Config.ini.
class CommandLine;

int runWindow(int argc, char* argv[], const CommandLine& commandLine);
