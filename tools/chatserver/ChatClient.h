#pragma once

// One connection to the chat server and its state machine: the first byte picks the
// protocol (0x03 text; anything else is closed at once), then the login dialogue
// (greeting, "Username: ", echo of the name, "Password: "), then lines. It judges
// nothing itself: the server answers loginRequested with acceptLogin or rejectLogin
// synchronously, and acts on lineReceived after admitLine (the flood quota).
// Output goes out one unit (a line or a prompt) per write, or in pieces with pauses
// in a split-writes mode. closed() is always emitted from the event loop, never
// inside a call, so a caller never sees a client vanish under its feet.
#include "ClientLineBuffer.h"
#include "FloodQuota.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTimer>

class QTcpSocket;

struct WriteSplit {
    enum class Mode { Off, AtOffset, EveryByte };
    Mode mode = Mode::Off;
    int offset = 1;  // AtOffset: each unit longer than this goes out as [0, offset) and the rest
    int pauseMs = 2; // between two pieces, so that they reach the peer in separate reads
};

class ChatClient : public QObject {
    Q_OBJECT

public:
    enum class State { AwaitProtocol, AwaitName, AwaitPassword, LoggedIn, Closing, Closed };

    struct Options {
        QByteArrayList greeting; // lines sent before the "Username: " prompt
        FloodLimits flood;
        int loginTimeoutMs = 120000; // 0: never
        bool silent = false;         // read and record, never answer, never time out
        WriteSplit split;
    };

    static constexpr qint64 kMaxPendingOutputBytes = 1 << 20;
    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    static constexpr int kCloseGraceMs = 5000; // for the pending output of a close, then RST

    // Takes ownership of the connected socket.
    ChatClient(int id, QTcpSocket* socket, const Options& options, QObject* parent = nullptr);
    ~ChatClient() override;

    int id() const { return m_id; }
    QString peer() const { return m_peer; }
    State state() const { return m_state; }
    bool isLoggedIn() const { return m_state == State::LoggedIn; }
    bool isClosingOrClosed() const { return m_state == State::Closing || m_state == State::Closed; }
    bool isSilent() const { return m_options.silent; }
    // The account's name once logged in; empty before.
    QByteArray account() const { return m_account; }

    void setFloodLimits(const FloodLimits& limits);
    void setWriteSplit(const WriteSplit& split);

    // Queues bytes for the peer; ignored once closing. A peer that lets more than
    // kMaxPendingOutputBytes pile up is dropped.
    void send(const QByteArray& bytes);

    void acceptLogin(const QByteArray& account);
    void rejectLogin();

    // Applies the flood quota to a line of a logged-in client. When it returns false
    // the line must be dropped; the client has been told, and closed if it flooded.
    bool admitLine(const QByteArray& line);

    // Ends the connection with FIN once the pending output is out (with RST when
    // that has not happened within kCloseGraceMs).
    void close();
    // Ends the connection at once with RST (SO_LINGER 0); pending output is dropped.
    void reset();

signals:
    void bytesReceived(const QByteArray& bytes);
    void nameReceived(const QByteArray& name);
    void loginRequested(const QByteArray& name, const QByteArray& password);
    void lineReceived(const QByteArray& line);
    void closed();

private:
    void readBytes();
    void handleBytes(const QByteArray& bytes);
    void handleLine(const QByteArray& line);
    void writeNextPiece();
    void finishClose();
    void markClosed();

    const int m_id;
    QTcpSocket* const m_socket;
    Options m_options;
    QString m_peer;
    State m_state = State::AwaitProtocol;
    bool m_skipNoEchoByte = false;
    ClientLineBuffer m_lines;
    QByteArray m_name;
    QByteArray m_account;
    FloodQuota m_quota;
    QElapsedTimer m_clock;
    QTimer m_loginTimer;
    QTimer m_pieceTimer;
    QQueue<QByteArray> m_pieces;
    qint64 m_queuedBytes = 0;
};
