#pragma once
// `vexalone --status [--json]`: asks every running copy of the user for its state and
// prints it, as text or as one JSON object. Needs no application object and no display.
// Exit status 0 when every account of every copy is in its channel, 1 when a copy runs
// with an account that is not (or does not answer), 3 when no copy runs. A socket that is
// not safe to talk to is left alone, with one line on standard error.
#include <QByteArray>
#include <QStringList>
#include <QTimeZone>

namespace StatusCommand {

struct Output {
    QByteArray standardOutput;
    QByteArray standardError;
    int exitStatus = 0;
};

// The copies whose sockets lie in folders, their times shown in zone.
Output collect(const QStringList& folders, bool json, const QTimeZone& zone, int timeoutMs);
// From this process's environment; prints and returns the exit status.
int run(bool json);

} // namespace StatusCommand
