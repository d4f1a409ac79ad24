#include "config/ServerAddress.h"

namespace {
constexpr int kMaxPort = 65535;
// More digits than a port has: leading zeros aside, nothing longer can be one.
constexpr qsizetype kMaxPortDigits = 5;

// The port of "host:port", or 0 when text is not 1 to 65535 in decimal digits.
quint16 parsePort(QByteArrayView text)
{
    while (text.size() > 1 && text.front() == '0')
        text = text.sliced(1);
    if (text.isEmpty() || text.size() > kMaxPortDigits)
        return 0;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + (c - '0');
    }
    return port <= kMaxPort ? quint16(port) : 0;
}
} // namespace

ServerAddress parseServerAddress(QByteArrayView server, quint16 defaultPort)
{
    if (server.startsWith('[')) {
        const qsizetype close = server.indexOf(']');
        // Unclosed: no address form, so it stays a name, and the look-up says it
        // finds no such host.
        if (close < 0)
            return {server.toByteArray(), defaultPort};
        const QByteArray host = server.sliced(1, close - 1).toByteArray();
        const QByteArrayView rest = server.sliced(close + 1);
        if (rest.isEmpty())
            return {host, defaultPort};
        return {host, rest.startsWith(':') ? parsePort(rest.sliced(1)) : quint16(0)};
    }
    const qsizetype colon = server.indexOf(':');
    // Two colons or more without brackets: an IPv6 address, which carries no port.
    if (colon < 0 || server.lastIndexOf(':') != colon)
        return {server.toByteArray(), defaultPort};
    return {server.first(colon).toByteArray(), parsePort(server.sliced(colon + 1))};
}
