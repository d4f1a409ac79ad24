#pragma once
// Who is at the other end of a connected local socket, as the kernel tells it
// (SO_PEERCRED): the credentials the peer had when it connected or listened, which it
// cannot forge.
#include <sys/types.h>

namespace PeerCredentials {

// False also when the kernel cannot tell.
bool isSameUser(int fd);
// The peer's user, or -1 when the kernel cannot tell.
long peerUid(int fd);

} // namespace PeerCredentials
