/*
 * Runs one chat connection. readBytes hands each read to handleBytes, which checks the protocol
 * byte, sends the greeting and prompts, and feeds the rest to the line buffer; handleLine then
 * treats each line as a name, a password or chat, depending on the state. Output goes through
 * send, which writes a unit at once or queues it as pieces that m_pieceTimer drains through
 * writeNextPiece. close, finishClose, reset and markClosed move the state to Closing and then
 * Closed, and a close with pieces still queued waits until writeNextPiece has emptied the queue.
 */
#include "ChatClient.h"

#include "ChatLines.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {

constexpr char kTextProtocolByte = '\x03';
constexpr char kNoEchoByte = '\x04';
constexpr char kUsernamePrompt[] = "Username: ";
constexpr char kPasswordPrompt[] = "\r\nPassword: ";
constexpr char kLoginFailed[] = "\r\nLogin failed.\r\n\r\nUsername: ";

// With AtOffset 1, "Username: " becomes "U" and "sername: ", while an offset of 0 or one at least
// the unit's size leaves the unit whole; EveryByte makes one piece per byte.
QByteArrayList cutIntoPieces(const QByteArray& bytes, const WriteSplit& split)
{
    QByteArrayList pieces;
    switch (split.mode) {
    case WriteSplit::Mode::Off:
        pieces.append(bytes);
        break;
    case WriteSplit::Mode::AtOffset:
        if (split.offset > 0 && split.offset < bytes.size()) {
            pieces.append(bytes.left(split.offset));
            pieces.append(bytes.mid(split.offset));
        } else {
            pieces.append(bytes);
        }
        break;
    case WriteSplit::Mode::EveryByte:
        for (char byte : bytes)
            pieces.append(QByteArray(1, byte));
        break;
    }
    return pieces;
}

} // namespace

ChatClient::ChatClient(int id, QTcpSocket* socket, const Options& options, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_socket(socket)
    , m_options(options)
    , m_quota(options.flood)
{
    // As a child, the socket is deleted together with this object.
    m_socket->setParent(this);
    m_peer = m_socket->peerAddress().toString() + QLatin1Char(':') + QString::number(m_socket->peerPort());
    // One write per unit and no Nagle delay: each line leaves as its own segment,
    // as the real server's lines normally do.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_clock.start();

    connect(m_socket, &QTcpSocket::readyRead, this, &ChatClient::readBytes);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatClient::markClosed);
    // Only an error that left the socket unconnected ends the client; any other error leaves the
    // state as it is.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            markClosed();
    });

    m_pieceTimer.setInterval(qMax(0, m_options.split.pauseMs));
    connect(&m_pieceTimer, &QTimer::timeout, this, &ChatClient::writeNextPiece);

    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &ChatClient::close);
    // The login timer is not started when the timeout is 0 or the client is silent.
    if (m_options.loginTimeoutMs > 0 && !m_options.silent)
        m_loginTimer.start(m_options.loginTimeoutMs);

    // Bytes that arrived before readyRead was connected raise no signal of their own, so a queued
    // call reads them once the constructor has returned.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ChatClient::readBytes, Qt::QueuedConnection);
}

ChatClient::~ChatClient()
{
    // The socket, a child, is deleted after this object has half gone: it must not
    // call back into it.
    m_socket->disconnect(this);
}

void ChatClient::setFloodLimits(const FloodLimits& limits)
{
    m_options.flood = limits;
    m_quota.setLimits(limits);
}

void ChatClient::setWriteSplit(const WriteSplit& split)
{
    m_options.split = split;
    m_pieceTimer.setInterval(qMax(0, split.pauseMs));
}

void ChatClient::send(const QByteArray& bytes)
{
    if (isClosingOrClosed() || bytes.isEmpty())
        return;
    // The socket's unwritten bytes, the queued pieces and the new unit are counted together
    // against the limit.
    if (m_socket->bytesToWrite() + m_queuedBytes + bytes.size() > kMaxPendingOutputBytes) {
        // The peer does not read: drop it, later, so that no caller loses a client mid-call.
        m_state = State::Closing;
        // Setting Closing first makes every later send return at once until the queued reset runs.
        QMetaObject::invokeMethod(this, &ChatClient::reset, Qt::QueuedConnection);
        return;
    }
    // A direct write happens only when no pieces wait, so a unit sent just after splitting is
    // turned off still leaves after the earlier pieces.
    if (m_options.split.mode == WriteSplit::Mode::Off && m_pieces.isEmpty()) {
        m_socket->write(bytes);
        m_socket->flush();
        return;
    }
    for (const QByteArray& piece : cutIntoPieces(bytes, m_options.split)) {
        m_pieces.enqueue(piece);
        m_queuedBytes += piece.size();
    }
    // A running timer is already draining the queue; otherwise the first piece goes out now and
    // the timer sends the rest, one every pauseMs.
    if (!m_pieceTimer.isActive()) {
        writeNextPiece();
        if (!m_pieces.isEmpty())
            m_pieceTimer.start();
    }
}

void ChatClient::writeNextPiece()
{
    if (!m_pieces.isEmpty()) {
        const QByteArray piece = m_pieces.dequeue();
        m_queuedBytes -= piece.size();
        m_socket->write(piece);
        m_socket->flush();
    }
    // Once the queue is empty the timer stops, and a close that was waiting for the output (state
    // Closing) is finished here.
    if (m_pieces.isEmpty()) {
        m_pieceTimer.stop();
        if (m_state == State::Closing)
            finishClose();
    }
}

void ChatClient::acceptLogin(const QByteArray& account)
{
    m_account = account;
    m_state = State::LoggedIn;
    m_loginTimer.stop();
    send("\r\n");
}

void ChatClient::rejectLogin()
{
    // kLoginFailed itself carries the next Username prompt, so the dialogue starts over with a
    // name.
    m_state = State::AwaitName;
    send(kLoginFailed);
}

bool ChatClient::admitLine(const QByteArray& line)
{
    // The quota judges the line's length and the milliseconds since the connection opened.
    switch (m_quota.admit(int(line.size()), m_clock.elapsed())) {
    case FloodQuota::Verdict::Accept:
        return true;
    case FloodQuota::Verdict::TooLong:
        send(ChatLines::error("Your line length quota has been exceeded!"));
        return false;
    case FloodQuota::Verdict::Drop:
        send(ChatLines::error("Your message quota has been exceeded!"));
        return false;
    case FloodQuota::Verdict::Disconnect:
        send(ChatLines::error("Your message quota has been exceeded!"));
        // The error goes out before close, and close waits for queued pieces, so the client gets
        // the reason before the FIN.
        close();
        return false;
    }
    return false;
}

void ChatClient::close()
{
    if (isClosingOrClosed())
        return;
    m_state = State::Closing;
    m_loginTimer.stop();
    // With pieces still queued, writeNextPiece calls finishClose once the last piece has gone out.
    if (m_pieces.isEmpty())
        finishClose();
}

void ChatClient::finishClose()
{
    // disconnectFromHost first writes what the socket still holds; if the socket is unconnected at
    // once, the state is settled here, otherwise the disconnected signal calls markClosed.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        markClosed();
        return;
    }
    // A peer that reads nothing would keep the connection half-closed for ever.
    QTimer::singleShot(kCloseGraceMs, this, [this] {
        if (m_state != State::Closed)
            reset();
    });
}

void ChatClient::reset()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closing;
    m_pieces.clear();
    m_queuedBytes = 0;
    m_pieceTimer.stop();
    m_loginTimer.stop();
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0) {
        // SO_LINGER on with a zero timeout makes the kernel end the connection with RST instead of
        // FIN when abort closes the socket.
        const linger abortive{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    m_socket->abort();
    markClosed();
}

void ChatClient::markClosed()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_loginTimer.stop();
    m_pieceTimer.stop();
    m_pieces.clear();
    m_queuedBytes = 0;
    // closed() is posted rather than emitted, so no slot of it runs inside the call that closed
    // the client.
    QMetaObject::invokeMethod(this, &ChatClient::closed, Qt::QueuedConnection);
}

void ChatClient::readBytes()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // Every read is reported, also in silent mode and while closing, before any of it is
    // interpreted.
    emit bytesReceived(bytes);
    if (m_options.silent || isClosingOrClosed())
        return;
    handleBytes(bytes);
}

void ChatClient::handleBytes(const QByteArray& bytes)
{
    qsizetype start = 0;
    if (m_state == State::AwaitProtocol) {
        // readBytes passes only non-empty reads, so byte 0 exists; any first byte other than the
        // text protocol byte closes the connection.
        if (bytes.at(0) != kTextProtocolByte) {
            close();
            return;
        }
        m_state = State::AwaitName;
        m_skipNoEchoByte = true;
        start = 1;
        for (const QByteArray& line : std::as_const(m_options.greeting))
            send(line + "\r\n");
        send(kUsernamePrompt);
    }
    // The no-echo byte is skipped only as the very next byte after the protocol byte, whether it
    // comes in the same read or the next one; a read holding only the protocol byte leaves the
    // flag set for byte 0 of the next read.
    if (m_skipNoEchoByte && start < bytes.size()) {
        m_skipNoEchoByte = false;
        if (bytes.at(start) == kNoEchoByte)
            ++start;
    }
    if (start >= bytes.size())
        return;
    const QByteArrayList lines = m_lines.feed(start == 0 ? bytes : bytes.mid(start));
    for (const QByteArray& line : lines) {
        // A line can close the client, through the flood quota or a server slot, and then the rest
        // of the lines from that read are left unhandled.
        if (isClosingOrClosed())
            return;
        handleLine(line);
    }
}

void ChatClient::handleLine(const QByteArray& line)
{
    switch (m_state) {
    case State::AwaitName:
        m_name = line;
        m_state = State::AwaitPassword;
        // The typed name is echoed before the password prompt, and that prompt itself begins with
        // CR LF.
        send(line + kPasswordPrompt);
        emit nameReceived(line);
        break;
    case State::AwaitPassword: {
        // Until the server has judged, a further line would be a new name.
        m_state = State::AwaitName;
        const QByteArray name = std::exchange(m_name, QByteArray());
        // The server answers within this emit: acceptLogin turns the state to LoggedIn, while
        // rejectLogin leaves it at AwaitName.
        emit loginRequested(name, line);
        break;
    }
    case State::LoggedIn:
        emit lineReceived(line);
        break;
    case State::AwaitProtocol:
    case State::Closing:
    case State::Closed:
        break;
    }
}
