#pragma once
// SIGINT, SIGTERM and SIGHUP as events of the event loop: SIGINT and SIGTERM ask the
// program to end (terminationRequested), SIGHUP to re-read its configuration
// (reloadRequested), so that a terminal that hangs up no longer ends it. The program
// closes its connections and ends as on a command there, instead of the process being
// ended wherever it stood. block() must run before the application object exists: every
// thread made later inherits the block, so none takes a signal's default action; a
// signalfd then reads the signals in the loop. While no object of this class exists, the
// blocked signals wait unread.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static void block();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();
    void reloadRequested();

private:
    void readSignals();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
