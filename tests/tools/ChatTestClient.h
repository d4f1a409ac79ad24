#pragma once

// A test peer for the chat server: a QTcpSocket that records everything it reads,
// read by read, with bounded waits. Header-only, shared by the chat server's tests.
#include "PrivateLoopback.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>

class ChatTestClient {
public:
    static constexpr int kWaitMs = 5000;

    ChatTestClient()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            reads.append(bytes);
            received += bytes;
        });
        QObject::connect(&socket, &QTcpSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError error) { errors.append(error); });
    }

    // Runs the event loop until predicate() holds or timeoutMs have passed. Unlike
    // QTest::qWaitFor, which sleeps 10 ms between rounds, it wakes for every event,
    // so that a byte-by-byte stream is read at the pace it is sent.
    template <typename Predicate>
    static bool waitUntil(Predicate predicate, int timeoutMs = kWaitMs)
    {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(timeoutMs);
        while (!predicate() && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return predicate();
    }

    bool connectTo(const QHostAddress& address, quint16 port)
    {
        socket.connectToHost(address, port);
        waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || !errors.isEmpty(); });
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    static QByteArray loginBytes(const QByteArray& name, const QByteArray& password)
    {
        return "\x03\x04" + name + "\r\n" + password + "\r\n";
    }

    // Waits until the bytes received so far contain text at or after position from.
    bool waitFor(const QByteArray& text, qsizetype from = 0, int timeoutMs = kWaitMs)
    {
        return waitUntil([&] { return received.indexOf(text, from) >= 0; }, timeoutMs);
    }
    bool waitForLine(const QByteArray& line, qsizetype from = 0, int timeoutMs = kWaitMs)
    {
        return waitFor(line + "\r\n", from, timeoutMs);
    }
    bool waitForDisconnected(int timeoutMs = kWaitMs)
    {
        return waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    bool isConnected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    // The complete lines received so far (a prompt without a line end is not one).
    QByteArrayList lines() const
    {
        QByteArrayList result = received.split('\n');
        result.removeLast();
        for (QByteArray& line : result) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        return result;
    }
    // The complete lines that carry an event code ("1005 TALK ...").
    QByteArrayList codeLines() const
    {
        QByteArrayList result;
        for (const QByteArray& line : lines()) {
            if (line.size() > 5 && line.at(4) == ' ' &&
                std::all_of(line.begin(), line.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
                result.append(line);
        }
        return result;
    }
    int count(const QByteArray& text) const { return int(received.count(text)); }

    QTcpSocket socket;
    QByteArray received;
    QByteArrayList reads;
    QList<QAbstractSocket::SocketError> errors;
};
