#pragma once
// An entry as one line of plain text, for a terminal, the journal or a log file: its
// pieces decoded as the panes decode them, the CR LF that ends the entry dropped, and
// every character that could move the cursor, reconfigure a terminal, break the line or
// reorder it on screen shown as an escape instead ("\x1b", "\u202e"), so that server
// text can only be read, never act.
#include <QByteArrayView>
#include <QString>

// text with every such character shown as an escape. A tab cannot act on a terminal and
// may stay; where text is one field among others (a status line), it is escaped too.
enum class Tabs { kKeep, kEscape };
QString escapedForOneLine(const QString& text, Tabs tabs = Tabs::kKeep);
// The pieces of one entry, in order; the last non-empty one ends with the entry's CR LF.
QString entryText(QByteArrayView first, QByteArrayView second = {});
// One piece of an entry, its escapes applied; endsEntry drops its closing CR LF.
QString entryPieceText(QByteArrayView piece, bool endsEntry);
