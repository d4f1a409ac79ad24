#pragma once
// SIGINT, SIGTERM and SIGHUP as an event of the event loop: received() is emitted from
// the loop, where the program closes its connections and ends as on a command, instead of
// the process being ended wherever it stood. block() must run before the application
// object exists: every thread made later inherits the block, so none takes a signal's
// default action; a signalfd then reads the signals in the loop.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static void block();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readSignals();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
