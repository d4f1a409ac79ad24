/*
 * Turns one systemd credential file into a password. It opens folder/key, refuses anything that is
 * not a regular file, reads up to kReadBoundBytes and hands the bytes to SecretText::parse. Every
 * failure returns found false with a miss text.
 */
#include "secrets/CredentialFile.h"

#include "secrets/SecretText.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One byte more than a password with its line end may take: enough to tell one too long.
constexpr qsizetype kReadBoundBytes = SecretText::kMaxPasswordBytes + 3;
} // namespace

QByteArray CredentialFile::folderFromEnvironment()
{
    return qgetenv("CREDENTIALS_DIRECTORY");
}

CredentialFile CredentialFile::read(const QByteArray& folder, const QByteArray& key)
{
    CredentialFile result;
    const QByteArray path = folder + '/' + key;
    const QByteArray named = "no systemd credential " + key;
    // O_NONBLOCK lets open return at once even on a FIFO or device, which the fstat check then
    // refuses.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file gets the bare text; any other error adds strerror, e.g. "no systemd
        // credential a@b (Permission denied)".
        result.miss = errno == ENOENT ? named : named + " (" + std::strerror(errno) + ")";
        return result;
    }
    struct stat info {};
    QByteArray bytes(kReadBoundBytes, '\0');
    qsizetype size = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.miss = named + " (not a file)";
        return result;
    }
    // Stops at end of file or at the bound: a 200-byte file yields 130 bytes, which parse still
    // refuses as too long.
    while (size < kReadBoundBytes) {
        const ssize_t n = ::read(fd, bytes.data() + size, size_t(kReadBoundBytes - size));
        // An interrupted read is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.miss = named + " (" + std::strerror(errno) + ")";
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    bytes.truncate(size);
    const SecretText text = SecretText::parse(bytes);
    if (!text.problem.isEmpty()) {
        result.miss = "the systemd credential " + key + " is not used: " + text.problem;
        return result;
    }
    result.found = true;
    result.password = text.password;
    return result;
}
