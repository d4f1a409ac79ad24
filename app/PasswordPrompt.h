#pragma once
// Reads the password that --store-password keeps: from a terminal with its echo off, so
// that nobody sees it typed and no scrollback keeps it; otherwise one line of standard
// input, so that a script or a password manager can pipe it in. Ctrl+C, SIGTERM or a
// hang-up while the echo is off turn the echo back on before the program ends.
#include <QByteArray>

struct PasswordPrompt {
    QByteArray secret;  // as typed or read, the line end included when there was one
    QByteArray problem; // why nothing could be read; empty when secret holds it

    // prompt goes to standard error, and only when standard input is a terminal.
    static PasswordPrompt read(const QByteArray& prompt);
};
