// Server values taken apart into host and port: the forms a user writes, numeric
// addresses among them, and every malformed port, which gives port 0 (not tried).
#include "config/ServerAddress.h"

#include <QTest>

namespace {
// The default handed to parseServerAddress; every row with no port expects 6112, so a row
// expecting 6113 shows that the written port won over it.
constexpr quint16 kDefault = 6112;
}

class TestServerAddress : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the raw value, the host expected and the port expected. A bracketed IPv6
    // address loses its brackets, a bare one never has its last group read as a port, and a
    // malformed port still leaves the host split off but sets port 0.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("host");
        // The port column is an int rather than quint16 so that parse can compare it with
        // int(address.port) for 0 and 65535 alike.
        QTest::addColumn<int>("port");

        QTest::newRow("host name") << QByteArray("chat.example.net") << QByteArray("chat.example.net") << 6112;
        QTest::newRow("IPv4 address") << QByteArray("192.0.2.10") << QByteArray("192.0.2.10") << 6112;
        // Empty input is no error: empty host and the default port, unlike ":" further down.
        QTest::newRow("empty") << QByteArray() << QByteArray() << 6112;
        QTest::newRow("host and port") << QByteArray("chat.example.net:6113") << QByteArray("chat.example.net") << 6113;
        QTest::newRow("IPv4 and port") << QByteArray("127.0.0.1:1") << QByteArray("127.0.0.1") << 1;
        QTest::newRow("highest port") << QByteArray("h:65535") << QByteArray("h") << 65535;
        QTest::newRow("leading zeros") << QByteArray("h:0006113") << QByteArray("h") << 6113;
        QTest::newRow("IPv6 in brackets with port") << QByteArray("[::1]:6113") << QByteArray("::1") << 6113;
        QTest::newRow("IPv6 in brackets, no port") << QByteArray("[2001:db8::1]") << QByteArray("2001:db8::1") << 6112;
        QTest::newRow("bare IPv6 takes no port") << QByteArray("2001:db8::1") << QByteArray("2001:db8::1") << 6112;
        QTest::newRow("bare IPv6 ending in digits") << QByteArray("::1:6113") << QByteArray("::1:6113") << 6112;
        QTest::newRow("IPv4-mapped IPv6") << QByteArray("::ffff:192.0.2.10") << QByteArray("::ffff:192.0.2.10") << 6112;
        QTest::newRow("IPv4-mapped IPv6 in brackets with port")
            << QByteArray("[::ffff:192.0.2.10]:6113") << QByteArray("::ffff:192.0.2.10") << 6113;
        // An unclosed bracket is no address form: it stays a name, and its look-up fails.
        QTest::newRow("unclosed bracket") << QByteArray("[::1:6113") << QByteArray("[::1:6113") << 6112;
        // A port that is no port: port 0, the host apart, so that nothing is looked up or tried.
        QTest::newRow("port 0") << QByteArray("h:0") << QByteArray("h") << 0;
        QTest::newRow("IPv4 and port 0") << QByteArray("127.0.0.1:0") << QByteArray("127.0.0.1") << 0;
        QTest::newRow("port too high") << QByteArray("h:65536") << QByteArray("h") << 0;
        // Twenty digits overflow any 64-bit integer, so the port must not wrap round into a valid
        // one.
        QTest::newRow("port far too long") << QByteArray("h:99999999999999999999") << QByteArray("h") << 0;
        QTest::newRow("empty port") << QByteArray("host:") << QByteArray("host") << 0;
        QTest::newRow("sign") << QByteArray("h:+6113") << QByteArray("h") << 0;
        QTest::newRow("blank in port") << QByteArray("h: 6113") << QByteArray("h") << 0;
        QTest::newRow("letters") << QByteArray("h:61x3") << QByteArray("h") << 0;
        // The colon says a port is written, so the empty port after it gives 0, not the default as
        // the empty input does.
        QTest::newRow("nothing but a colon") << QByteArray(":") << QByteArray() << 0;
        // After a closing bracket only ":" and a port may follow; anything else gives port 0 while
        // the host inside the brackets is kept.
        QTest::newRow("text after the bracket") << QByteArray("[::1]6113") << QByteArray("::1") << 0;
        QTest::newRow("bad port after the bracket") << QByteArray("[::1]:x") << QByteArray("::1") << 0;
        QTest::newRow("port 0 after the bracket") << QByteArray("[2001:db8::1]:0") << QByteArray("2001:db8::1") << 0;
        QTest::newRow("empty port after the bracket") << QByteArray("[::1]:") << QByteArray("::1") << 0;
    }
    void parse()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        // QTEST_APPLESS_MAIN creates no application object, so the parse needs no event loop.
        const ServerAddress address = parseServerAddress(server, kDefault);
        QCOMPARE(address.host, host);
        QCOMPARE(int(address.port), port);
    }
};

QTEST_APPLESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
