#pragma once
// A server line taken apart into both halves at once, for tests that compare the
// two; the program reads the message of one code only.
#include "bots/ServerLine.h"

#include <QByteArray>

struct ServerLine {
    double code = 0;
    QByteArray message;
};

inline ServerLine parseServerLine(QByteArrayView line)
{
    return ServerLine{serverLineCode(line), serverLineMessage(line).toByteArray()};
}
