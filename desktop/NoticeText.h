#pragma once
// Text for a desktop notification. Names and reasons come from Config.ini and from servers:
// control characters and those that reorder a line become escapes as in the logs ("\x1b",
// "\u202e"), bytes that are not UTF-8 become U+FFFD, a reason
// is cut to a bounded length. A notification's body may be markup to the server that shows
// it, so bodyMarkup() escapes what markup would read (&, <, >): a server's text is shown as
// it was sent, never as formatting or a link.
#include <QByteArrayView>
#include <QString>

namespace NoticeText {
constexpr int kMaxChars = 200;

// text as one line of plain text, at most maxChars characters before "...".
QString plain(QByteArrayView text, int maxChars = kMaxChars);
// Plain text as a body the server may read as markup.
QString bodyMarkup(const QString& plainText);
} // namespace NoticeText
