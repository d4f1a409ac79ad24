#pragma once
// Standard output that never makes the program wait. A line goes out at once while the
// reader keeps up; otherwise it waits in a buffer of at most kMaxWaitingBytes that is
// written as the reader makes room, from the event loop. Past that, whole lines are
// dropped and counted until the reader has caught up, and then one line says how many
// were lost. A reader that has gone away (a closed pipe) loses what waits, silently.
// What still waits when this object goes is given up, so that the end never waits either.
//
// How a write is kept from blocking without touching state shared with other processes:
// O_NONBLOCK on descriptor 1 itself would also switch it on for the shell, the pager and
// whatever else holds the same open pipe or terminal. A pipe or terminal is therefore
// opened anew through /proc/self/fd, which gives this object a description of its own to
// make non-blocking; a socket (the journal's) is written with MSG_DONTWAIT; anything else
// (a file, or when /proc is missing) only after poll() says it takes bytes, at most
// PIPE_BUF at a time.
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class QSocketNotifier;

class ConsoleStream : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxWaitingBytes = 1024 * 1024;

    // fd stays open and owned by the caller.
    explicit ConsoleStream(int fd, QObject* parent = nullptr);
    ~ConsoleStream() override;
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    // One whole line, '\n' included.
    void writeLine(QByteArrayView line);

    // For tests: what waits for the reader, and the lines dropped since the last count.
    qsizetype waitingBytes() const { return m_waiting.size() - m_written; }
    qint64 droppedLines() const { return m_dropped; }

private:
    enum class Method { PrivateNonBlocking, SocketDontWait, PollThenWrite };

    void chooseMethod(int fd);
    qint64 writeSome(const char* data, qsizetype size);
    void writeWaiting();
    void waitForRoom();

    int m_fd = -1;
    int m_privateFd = -1; // the description of our own, closed with this object
    Method m_method = Method::PollThenWrite;
    QByteArray m_waiting;
    qsizetype m_written = 0; // bytes at the front of m_waiting that are out already
    qint64 m_dropped = 0;
    QSocketNotifier* m_roomNotifier = nullptr;
};
