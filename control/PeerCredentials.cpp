/*
 * Reads a connected socket's peer user from the kernel (SO_PEERCRED) and compares it with this
 * process's effective user.
 */
#include "control/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace PeerCredentials {

long peerUid(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A reply of the wrong size is also treated as unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return -1;
    return long(credentials.uid);
}

bool isSameUser(int fd)
{
    return peerUid(fd) == long(::geteuid());
}

} // namespace PeerCredentials
