#pragma once
// A Server value taken apart into the host to look up and the port to connect to:
// "host" or "host:port", with an IPv6 address in brackets when a port follows
// ("[2001:db8::1]:6113"). A value that names no valid port is a host name as it stands,
// so that the look-up, not this parser, tells the user what is wrong with it.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

struct ServerAddress {
    QByteArray host;
    quint16 port = 0;

    friend bool operator==(const ServerAddress& a, const ServerAddress& b)
    {
        return a.host == b.host && a.port == b.port;
    }
};

// defaultPort when the value gives none. A port is 1 to 65535 in decimal digits.
ServerAddress parseServerAddress(QByteArrayView server, quint16 defaultPort);
