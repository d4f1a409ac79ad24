#pragma once
// The program with its window: the window, its panes and its tray icon over both
// sessions. A copy refused an account that another copy keeps logged in says so in a
// message box and ends with status 1; SIGINT, SIGTERM and SIGHUP end the program as the
// Exit command does.
class CommandLine;

int runWindow(int argc, char* argv[], const CommandLine& commandLine);
