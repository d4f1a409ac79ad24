#pragma once
// Turns a line the server sent into safe text for a status line: one leading LF (left by the
// CR LF split) dropped, control bytes shown as '?', and at most kMaxQuotedBytes bytes kept,
// cut before a UTF-8 sequence rather than inside it, with "..." when cut.
// Passwords of the mask are hidden in what is kept, before control bytes are replaced.
#include "bots/PasswordMask.h"

#include <QByteArray>
#include <QByteArrayView>

constexpr qsizetype kMaxQuotedBytes = 100;

QByteArray quoteServerLine(QByteArrayView line, const PasswordMask& mask = PasswordMask());

// Whether quoteServerLine(line) could show secret: the whole of it, or, where the line is
// cut, the start of it. Never for an empty secret. For a password the mask cannot hide.
bool quoteMayReveal(QByteArrayView line, QByteArrayView secret);
// Whether quoteServerLine(line, mask) is cut where it would show the first bytes of one
// of the mask's passwords, which the mask cannot hide without the rest.
bool quoteCutMayReveal(QByteArrayView line, const PasswordMask& mask);
