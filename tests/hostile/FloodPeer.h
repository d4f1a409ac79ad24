#pragma once
// A chat server that writes as fast as the kernel takes the bytes. It runs on a
// thread of its own with blocking sockets, so its writes never wait for the event
// loop of the program under test, which shares the test's main thread. It accepts
// one connection, confirms the account's login, then writes what it is given, in
// order. Every wait is bounded; destruction unblocks a write that is stuck.
#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class FloodPeer {
public:
    // Gives the next bytes to write, one send each; an empty result ends it.
    using Source = std::function<QByteArray()>;

    FloodPeer() = default;
    ~FloodPeer();
    FloodPeer(const FloodPeer&) = delete;
    FloodPeer& operator=(const FloodPeer&) = delete;

    // Listens on address:port and starts the thread.
    bool start(const QByteArray& address, quint16 port, const QByteArray& account);

    // The account has sent its login and the server has confirmed it with its
    // 2010 NAME line (the account's join comes after it).
    bool loggedIn() const { return m_loggedIn; }
    void write(Source source);
    void write(const QByteArray& bytes);
    // Ends the server's side of the connection (FIN) once everything given so far
    // has been written.
    void closeAfterWrites();
    // Every source given so far has been written to the end.
    bool idle() const;
    // No write has failed and the program has not closed or reset its end.
    bool connectionOpen() const;
    qint64 bytesWritten() const { return m_bytesWritten; }

private:
    void run(QByteArray account);
    bool acceptAndLogIn(const QByteArray& account);
    bool sendAll(const QByteArray& bytes);

    int m_listenFd = -1;
    std::atomic<int> m_connFd{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_writeFailed{false};
    std::atomic<qint64> m_bytesWritten{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Source> m_queue;
    bool m_writing = false;
    std::thread m_thread;
};
