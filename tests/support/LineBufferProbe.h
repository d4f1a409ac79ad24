#pragma once
// The bytes a LineBuffer holds back, waiting for their CR LF: a copy of the buffer
// is given a CR LF and hands them out, so the buffer itself is not touched.
#include "bots/LineBuffer.h"

#include <QByteArray>

inline QByteArray heldBack(LineBuffer copy)
{
    QByteArray rest;
    copy.append("\r\n", [&rest](QByteArrayView piece) { rest = piece.toByteArray(); });
    return rest;
}
