/*
 * Calls write() until every byte is out, retrying on EINTR and moving past partial writes; a write
 * of zero bytes is given ENOSPC so that strerror has a cause.
 */
#include "output/WriteAll.h"

#include <cerrno>

#include <unistd.h>

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
