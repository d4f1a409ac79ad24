#pragma once
// Handles everything one connection's server sends: reassembles its lines across arrivals
// and reports the two events the program acts on, server errors (1019) and a confirmed
// login (2010). Every other line is read and dropped.
#include "bots/LineBuffer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class ServerTextHandler
{
public:
    static constexpr double kServerErrorCode = 1019;
    static constexpr double kLoginConfirmedCode = 2010;

    // The quoted text of a 1019 line, for ShowOnBothPanes.
    std::function<void(const QByteArray &message)> onServerError;
    // A 2010 NAME line: the server has accepted the login.
    std::function<void()> onLoginConfirmed;

    // One arrival from the socket. Complete lines are handled in order, each completely
    // before the next; an unfinished line waits for the arrival that ends it.
    void HandleServerText(QByteArrayView arrival);
    // One piece of the stream, as cut at CR LF (it may start with the LF of that CR LF).
    void HandleServerLine(QByteArrayView piece);
    // A new connection, or the end of one: a line begun on the old one is dropped.
    void reset();

private:
    LineBuffer m_lines;
};
