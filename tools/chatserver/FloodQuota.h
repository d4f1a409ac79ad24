#pragma once

// The per-connection flood quota of the real server: every line counts one, or one
// per wrapChars started when it is longer; counts older than windowMs expire. A line
// whose count brings the total within the window to dropAtCount or more is dropped,
// and at disconnectAtCount the connection is closed. Dropped lines still count. A
// line over maxLineChars is refused without counting. Time is passed in, in ms.
#include <QtGlobal>

#include <deque>

struct FloodLimits {
    bool enabled = true;
    int dropAtCount = 5;        // the 5th line within the window is dropped
    int disconnectAtCount = 10; // the 10th closes the connection
    int windowMs = 5000;
    int wrapChars = 40;
    int maxLineChars = 200;

    static FloodLimits disabled()
    {
        FloodLimits limits;
        limits.enabled = false;
        return limits;
    }
};

class FloodQuota {
public:
    enum class Verdict { Accept, Drop, Disconnect, TooLong };

    explicit FloodQuota(const FloodLimits& limits = {});

    void setLimits(const FloodLimits& limits);
    const FloodLimits& limits() const { return m_limits; }

    Verdict admit(int lineChars, qint64 nowMs);
    int count() const { return m_total; }

private:
    struct Entry {
        qint64 atMs;
        int count;
    };

    FloodLimits m_limits;
    std::deque<Entry> m_entries; // oldest first
    int m_total = 0;
};
