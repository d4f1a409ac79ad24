/*
 * Implements the session output by writing into the slot's pane model, stamped by the injected
 * clock, then signalling which slot changed.
 */
#include "ui/ChatPanes.h"

#include "bots/ChatColour.h"
#include "ui/AddChat.h"
#include "ui/PaneText.h"

ChatPanes::ChatPanes(QObject* parent) : QObject(parent), m_clock([] { return QTime::currentTime(); })
{}

void ChatPanes::AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                        qint32 secondColour)
{
    ::AddChat(m_panes.at(slot), m_clock(), first, firstColour, second, secondColour);
    // Emitted once per entry; views merge bursts into one redraw.
    emit paneChanged(slot);
}

void ChatPanes::ShowOnBothPanes(QByteArrayView message)
{
    // Decoded once for both panes: a server's message may be long.
    const QString line = decodePaneBytes(message) + QStringLiteral("\r\n");
    for (BotSlot slot : kBotSlots) {
        // The clock is read per pane, so the two stamps can differ when a second passes between
        // them.
        addChatText(m_panes[slot], m_clock(), line, ChatColour::kRed, QString(), 0);
        emit paneChanged(slot);
    }
}
