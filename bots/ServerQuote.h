#pragma once
// Turns a line the server sent into safe text for a status line: one leading LF (left by the
// CR LF split) dropped, control bytes shown as '?', and at most kMaxQuotedBytes bytes kept,
// cut before a UTF-8 sequence rather than inside it, with "..." when cut.
#include <QByteArray>
#include <QByteArrayView>

constexpr qsizetype kMaxQuotedBytes = 100;

QByteArray quoteServerLine(QByteArrayView line);

// Whether quoteServerLine(line) could show secret: the whole of it, or, where the line is
// cut, the start of it. Never for an empty secret.
bool quoteMayReveal(QByteArrayView line, QByteArrayView secret);
