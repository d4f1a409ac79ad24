#pragma once
// A pseudo-terminal standing in for the terminal a user starts a program from.
// Given to a child as its standard output, it makes the C library flush every
// line as it would on a real terminal, so that what the program prints is seen
// even when the program is ended by a signal, with its buffers unwritten.
#include <QByteArray>
#include <QObject>

class QProcess;
class QSocketNotifier;

class TerminalOutput : public QObject {
    Q_OBJECT
public:
    explicit TerminalOutput(QObject* parent = nullptr);
    ~TerminalOutput() override;

    bool isOpen() const { return m_master >= 0 && m_slave >= 0; }
    // Makes the terminal the standard output of process, which is yet to start.
    void attach(QProcess& process);
    // Call once the process has started: the child holds the terminal now.
    void releaseChildEnd();
    // Everything written to the terminal so far.
    QByteArray text();

private:
    void drain();

    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_text;
};
