#pragma once
// The whole answer of a run that starts no session (--help, --version, a bad command line,
// --autostart): what goes to standard output and standard error, and the exit status.
#include <QByteArray>

struct ProgramReply {
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = 0;

    // Writes both texts and returns the exit status, for main() to return.
    int print() const;
};
