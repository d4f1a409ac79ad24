#pragma once
// Keeps a pane widget showing one slot's pane model: appends the runs written
// since the last redraw, or redraws from scratch after the pane emptied itself.
// Redraws once per turn of the event loop, however many entries a burst of
// server text wrote: the user only ever sees the state between events.
#include "config/BotSlot.h"

#include <QObject>

#include <cstddef>

class ChatPanes;
class RichTextPane;

class ChatPaneView : public QObject {
    Q_OBJECT
public:
    ChatPaneView(ChatPanes& panes, BotSlot slot, RichTextPane& widget, QObject* parent = nullptr);

    // Brings the widget up to date now.
    void refresh();

private:
    ChatPanes& m_panes;
    const BotSlot m_slot;
    RichTextPane& m_widget;
    std::size_t m_runsShown = 0;
    quint64 m_emptiedCountShown = 0;
    bool m_refreshQueued = false;
};
