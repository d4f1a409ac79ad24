#include "app/PasswordPrompt.h"

#include "secrets/SecretText.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace {
// A password with its line end, and one byte more to tell one that is too long.
constexpr qsizetype kReadBoundBytes = SecretText::kMaxPasswordBytes + 3;

// Reads up to the first LF (kept) or the end of input, at most kReadBoundBytes; with
// signalFd, a signal that arrives first ends the wait and the read gives up.
PasswordPrompt readLine(int signalFd)
{
    PasswordPrompt result;
    char byte = 0;
    while (result.secret.size() < kReadBoundBytes && !result.secret.endsWith('\n')) {
        if (signalFd >= 0) {
            pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                result.problem = std::strerror(errno);
                return result;
            }
            if (waits[1].revents & POLLIN) {
                result.problem = "interrupted";
                return result;
            }
        }
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.problem = std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        result.secret += byte;
    }
    return result;
}
} // namespace

PasswordPrompt PasswordPrompt::read(const QByteArray& prompt)
{
    termios saved{};
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved) != 0)
        return readLine(-1);

    // The signals that could end the program while the echo is off wait until it is on
    // again; then the one that came is delivered as it would have been.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, signal);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const int signalFd = ::signalfd(-1, &ending, SFD_CLOEXEC);

    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // The Enter that ends the line still moves the cursor on.
    quiet.c_lflag |= ECHONL;
    // The prompt only once the echo is off: what is typed after it is never shown.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt.constData(), stderr);
    std::fflush(stderr);
    PasswordPrompt result = readLine(signalFd);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!result.problem.isEmpty())
        std::fputc('\n', stderr);

    if (signalFd >= 0)
        ::close(signalFd);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}
