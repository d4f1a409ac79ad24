#pragma once
// A network namespace of the test process's own. Inside it the tests may add
// routes and addresses that make the kernel fail connects or swallow a peer, and
// none of it reaches the machine's own network: the namespace has nothing but its
// own loopback interface.
#include <QString>
#include <QStringList>

namespace NetworkNamespace {

// Moves the process into a fresh network namespace with its loopback up. Call it
// first thing in main(): unshare(2) moves only the calling thread, and a user
// namespace accepts only a process of one thread, so it must run before the toolkit
// starts threads of its own. Without root or CAP_SYS_ADMIN the namespace is made
// inside a user namespace of its own, where the process is root; where neither can
// be made the process stays where it is, and entered() says why.
void enter();

bool entered();
// Why the process is not in a namespace of its own; empty when it is.
QString whyNot();

// Runs the ip command (iproute2) in the namespace. Returns an empty string on
// success, else what went wrong.
QString ip(const QStringList& arguments);

} // namespace NetworkNamespace
