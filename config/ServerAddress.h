#pragma once
// A Server value taken apart into the host to connect to and the port: "host" or
// "host:port", with an IPv6 address in brackets when a port follows
// ("[2001:db8::1]:6113"). A value that tries to name a port and names no valid one
// ("host:", "h:0", "[::1]:x") gets port 0: it is not looked up or tried, since no
// look-up could make it right.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

struct ServerAddress {
    QByteArray host;
    quint16 port = 0; // 0: the value names no valid port

    bool hasValidPort() const { return port != 0; }

    friend bool operator==(const ServerAddress& a, const ServerAddress& b)
    {
        return a.host == b.host && a.port == b.port;
    }
};

// defaultPort when the value gives none. A port is 1 to 65535 in decimal digits.
ServerAddress parseServerAddress(QByteArrayView server, quint16 defaultPort);
