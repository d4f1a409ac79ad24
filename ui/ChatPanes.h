#pragma once
// The two chat panes of the window, one per bot slot, with the clock their
// timestamps are read from (injectable, so tests can fix the time). Owns the pane
// models; views listen to paneChanged() and redraw.
#include "ui/PaneModel.h"

#include <QObject>
#include <QTime>

#include <array>
#include <functional>

class ChatPanes : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;
    static constexpr int kSlotCount = 2;

    explicit ChatPanes(QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Entry into the pane of slot (0 = bot 1, 1 = bot 2).
    void AddChat(int slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                 qint32 secondColour = 0);
    // A server error message in red into pane 1 and then pane 2, whichever bot
    // received it.
    void ShowOnBothPanes(QByteArrayView message);

    const PaneModel& pane(int slot) const { return m_panes.at(slot); }

signals:
    void paneChanged(int slot);

private:
    std::array<PaneModel, kSlotCount> m_panes;
    Clock m_clock;
};
