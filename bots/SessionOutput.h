#pragma once
// Where a session writes what the user is to read: the window's chat panes, or a
// printer when there is no window, and a log in front of either. Texts are bytes as
// the session has them (server text among them) and end with the CR LF their writer
// gave them; colours are 0xBBGGRR values from ChatColour.
#include "config/BotSlot.h"

#include <QByteArrayView>
#include <QtGlobal>

class SessionOutput {
public:
    virtual ~SessionOutput() = default;

    // One entry for slot: a timestamp, first in firstColour and, when not empty,
    // second in secondColour.
    virtual void AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                         qint32 secondColour = 0) = 0;
    // A server error message, in red, for bot 1 and then bot 2, whichever bot
    // received it.
    virtual void ShowOnBothPanes(QByteArrayView message) = 0;
    // A notice about the program as a whole, such as its configuration, in red: the panes
    // show it in both; an output with one stream for both accounts shows it once.
    virtual void showNotice(QByteArrayView message) { ShowOnBothPanes(message); }
};
