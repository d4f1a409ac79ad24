#include "ui/ChatPanes.h"

#include "ui/AddChat.h"
#include "ui/PaneColour.h"

ChatPanes::ChatPanes(QObject* parent) : QObject(parent), m_clock([] { return QTime::currentTime(); }) {}

void ChatPanes::AddChat(int slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                        qint32 secondColour)
{
    ::AddChat(m_panes.at(slot), m_clock(), first, firstColour, second, secondColour);
    emit paneChanged(slot);
}

void ChatPanes::ShowOnBothPanes(QByteArrayView message)
{
    const QByteArray line = message.toByteArray() + "\r\n";
    for (int slot = 0; slot < kSlotCount; ++slot)
        AddChat(slot, line, PaneColour::kRed);
}
