#pragma once
// Where the running copies' sockets are: one per copy, named by its process ID, in a
// folder of the user's own: $XDG_RUNTIME_DIR/vexalone, or $XDG_STATE_HOME/vexalone/control
// (~/.local/state/vexalone/control) when XDG_RUNTIME_DIR is not set. A client looks in
// both, so that copies started with and without XDG_RUNTIME_DIR (from cron, su, a
// service) find each other. Before anything talks to a socket, the folder and the socket
// must belong to the user and be closed to everyone else.
#include <QList>
#include <QString>

namespace ControlFolder {

// The pure rule: runtimeDirValue as the environment holds it (unset or not absolute:
// ignored), stateHome absolute.
QString folderFor(const QString& runtimeDirValue, const QString& stateHome);
// This copy's folder, from its environment.
QString ownFolder();
// Every folder a copy of this user may use, this copy's own first.
QStringList searchedFolders();

QString socketPath(const QString& folder, qint64 pid);

// Empty when the folder is a real folder (not a link) of this user's that no one else
// may enter or write; else why not, in words that go into a sentence.
QString folderProblem(const QString& folder);
// Empty when path is a socket of this user's that no one else may use; else why not.
QString socketProblem(const QString& path);

struct Entry {
    qint64 pid = 0;
    QString path;
};
// The sockets in folder, by their names (a process ID), lowest first.
QList<Entry> entries(const QString& folder);

// Whether a process of that ID exists (of any user).
bool processExists(qint64 pid);

} // namespace ControlFolder
