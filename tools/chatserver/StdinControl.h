#pragma once

// Control commands for the chatserver executable, read from standard input one per
// line (see main.cpp for the list). Lines it does not understand are reported
// through the log function; end of input just stops the reading.
#include "ClientLineBuffer.h"

#include <QObject>

#include <functional>

class ChatServer;
class QSocketNotifier;

class StdinControl : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QByteArray& line)>;

    StdinControl(ChatServer& server, Log log, QObject* parent = nullptr);

    // Carries out one command line; false when it is not understood.
    bool execute(const QByteArray& line);

private:
    void readInput();

    ChatServer& m_server;
    Log m_log;
    QSocketNotifier* m_notifier;
    ClientLineBuffer m_lines;
};
