#pragma once
// The one writer of a chat pane: one entry at the end of the pane, a white
// timestamp "[HH:MM:SS] " with the timestamp attribute on, the first text in the
// first colour and, when it is not empty, the second text in the second colour.
// No line break is added; callers end their entries with CR LF. The pane's length
// rule runs once per entry, before it is written (PaneModel).
#include <QByteArrayView>
#include <QString>
#include <QTime>

class PaneModel;

// "[HH:MM:SS] " on a 24-hour clock, whatever the locale.
QString chatTimestamp(const QTime& time);

void AddChat(PaneModel& pane, const QTime& now, QByteArrayView first, qint32 firstColour, QByteArrayView second,
             qint32 secondColour);
// The same with texts already decoded, for a caller that writes one text into
// several panes.
void addChatText(PaneModel& pane, const QTime& now, const QString& first, qint32 firstColour, const QString& second,
                 qint32 secondColour);
