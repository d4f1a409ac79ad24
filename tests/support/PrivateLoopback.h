#pragma once
// Loopback addresses of a test process's own, 127.<program>.<block>.<n>: program is
// the test program's own number, block one that no other running process of the same
// program holds, and n counts up. Tests, and runs of the suite from two build folders
// at once, can then listen on the chat server's real port side by side, also where
// they get no network namespace of their own.
#include <QHostAddress>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PrivateLoopback {

constexpr int kBlocks = 250;
constexpr quint16 kClaimPort = 6112;

// A block is held by a socket bound to its address .0, which no test uses, for the
// life of the process: the kernel lets no other socket bind there, and frees it when
// the process ends, however it ends. Two processes that drew the same block from
// their process ids thus end up in different ones.
inline int claimBlock(int program)
{
    const int first = int(::getpid() % kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        const int block = (first + i) % kBlocks + 1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in claim{};
        claim.sin_family = AF_INET;
        claim.sin_port = htons(kClaimPort);
        claim.sin_addr.s_addr = htonl((127u << 24) | (unsigned(program) << 16) | (unsigned(block) << 8));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&claim), sizeof claim) == 0)
            return block; // the socket stays open until the process ends
        ::close(fd);
    }
    return first + 1;
}

} // namespace PrivateLoopback

// program: the test program's own number, 1 to 254, unique in the suite.
inline QHostAddress privateLoopbackAddress(int program)
{
    static int blocks[256] = {};
    static int next = 0;
    int& block = blocks[program & 0xff];
    if (block == 0)
        block = PrivateLoopback::claimBlock(program);
    next = next % 250 + 1;
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(program).arg(block).arg(next));
}
