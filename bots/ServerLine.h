#pragma once
// Takes one server line apart: the numeric event code of its first word and the message that
// follows its first double quote (without the line's last character, normally the closing
// quote). One leading LF, the rest of the CR LF before the line, is ignored. Never fails.
#include <QByteArray>
#include <QByteArrayView>

// Apart, so that a caller that wants the message of some codes only need not copy it for
// every line.
double serverLineCode(QByteArrayView line);
QByteArrayView serverLineMessage(QByteArrayView line);
