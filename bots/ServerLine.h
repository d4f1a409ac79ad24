#pragma once
// Takes one server line apart: the numeric event code of its first word and the message that
// follows its first double quote (without the line's last character, normally the closing
// quote), and whether it confirms a login. One leading LF, the rest of the CR LF before the
// line, is ignored. Never fails.
#include <QByteArray>
#include <QByteArrayView>

// Apart, so that a caller that wants the message of some codes only need not copy it for
// every line.
double serverLineCode(QByteArrayView line);
QByteArrayView serverLineMessage(QByteArrayView line);

// The server's confirmation of a login: the line starts with the word "2010", one blank and
// the word "NAME", which a blank or the line's end closes ("2010 NAME IdlerOne"). Exact bytes,
// not a number's reading: "02010", "2.01E3", "&H7DA", "2010-01-01", "2010NAME", "2010 name",
// "2010  NAME" or a blank in front confirm nothing: a confirmation read into a notice the
// server sends before judging would send the join into the prompt of a refused login.
bool isLoginConfirmation(QByteArrayView line);
