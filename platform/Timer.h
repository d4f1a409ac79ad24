#pragma once
// A periodic timer with the two properties the program drives: Interval (0 to
// 65535 ms; 0 means no ticks) and Enabled. Setting Interval restarts the count, so
// the next tick comes one new period later. Ticks arrive on the owning thread.
#include <QObject>

class QTimer;

class Timer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxIntervalMs = 65535;

    explicit Timer(int intervalMs, QObject* parent = nullptr);

    int Interval() const { return m_intervalMs; }
    void setInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // For tests only: true while ticks will come, enabled with a non-zero period.
    bool isTicking() const;

signals:
    void tick();

private:
    void restart();

    QTimer* m_timer;
    int m_intervalMs;
    bool m_enabled = true;
};
