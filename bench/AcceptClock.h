#pragma once
// A loopback listener that times connections for the start-up benchmark. Its own thread
// waits in poll() on the listening socket, so a connection's moment is read from
// CLOCK_MONOTONIC as soon as the kernel has queued it for accept, whatever the
// benchmark's own thread is doing, with no timer or event-loop granularity. For each
// connection it also keeps the kernel's receive timestamp of the first bytes (the login),
// which no scheduling on this side can delay. It listens on a random 127.x.y.z address
// and a port the kernel picks, so no other program's port is in the way. What the
// connections send is read and dropped; each stays open until its peer closes it.
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class AcceptClock {
public:
    struct Connection {
        // Both on CLOCK_MONOTONIC, in ns; -1 until known.
        qint64 acceptNs = -1;
        qint64 firstBytesNs = -1;
        // Bytes came, but the kernel gave no receive timestamp with them.
        bool stampMissing = false;

        // A connection is queued before its first bytes arrive: when the thread woke
        // late, the bytes' stamp is the nearer bound.
        qint64 connectedNs() const { return firstBytesNs >= 0 ? std::min(acceptNs, firstBytesNs) : acceptNs; }
        bool wokeLate() const { return firstBytesNs >= 0 && firstBytesNs < acceptNs; }
    };

    AcceptClock();
    ~AcceptClock();
    AcceptClock(const AcceptClock&) = delete;
    AcceptClock& operator=(const AcceptClock&) = delete;

    // On failure, says so on standard error in the name of the benchmark.
    bool listen(const char* benchmark);
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Whether its thread runs at real-time priority, so that it wakes at once however
    // busy the machine is (it needs the right to; without it, it runs as any thread).
    bool realtime() const { return m_realtime; }

    // Forgets the connections seen so far; those still open are read but not booked.
    void reset();
    // The connections accepted since reset(), as soon as count of them have sent bytes,
    // or when timeoutMs has passed (then possibly fewer, or without their bytes).
    std::vector<Connection> waitFor(int count, int timeoutMs);

private:
    struct Open {
        int fd;
        quint64 generation;
        std::size_t index; // in m_connections, while generation is current
        bool bytesSeen;
    };

    void serve();
    void acceptPending(qint64 wokeNs, std::vector<Open>& open);
    // False when the peer has closed the connection.
    bool readFrom(Open& open);

    int m_listenFd = -1;
    int m_wakeFd = -1;
    QString m_address;
    quint16 m_port = 0;
    bool m_realtime = false;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Connection> m_connections;
    quint64 m_generation = 0;
    bool m_stopping = false;
};
