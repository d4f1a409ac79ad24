/*
 * Formats the timestamp and builds one pane entry of three runs; the byte form decodes both texts
 * first, so the pane model only ever receives QString text.
 */
#include "ui/AddChat.h"

#include "bots/ChatColour.h"
#include "ui/PaneModel.h"
#include "ui/PaneText.h"

QString chatTimestamp(const QTime& time)
{
    // Each field is padded to two decimal digits, so 9:05:03 gives "[09:05:03] ".
    return QStringLiteral("[%1:%2:%3] ")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

void AddChat(PaneModel& pane, const QTime& now, QByteArrayView first, qint32 firstColour, QByteArrayView second,
             qint32 secondColour)
{
    addChatText(pane, now, decodePaneBytes(first), firstColour, decodePaneBytes(second), secondColour);
}

void addChatText(PaneModel& pane, const QTime& now, const QString& first, qint32 firstColour, const QString& second,
                 qint32 secondColour)
{
    // An empty second text gives an empty run, which insertEntry leaves out.
    pane.insertEntry({PaneRun{chatTimestamp(now), ChatColour::kWhite, true}, PaneRun{first, firstColour, false},
                      PaneRun{second, secondColour, false}});
}
