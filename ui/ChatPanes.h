#pragma once
// The two chat panes of the window, one per bot slot, with the clock their
// timestamps are read from (injectable, so tests can fix the time). Owns the pane
// models and is where the sessions write; views listen to paneChanged() and redraw.
#include "bots/SessionOutput.h"
#include "ui/PaneModel.h"

#include <QObject>
#include <QTime>

#include <array>
#include <functional>

class ChatPanes : public QObject, public SessionOutput {
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;

    explicit ChatPanes(QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    void AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                 qint32 secondColour = 0) override;
    void ShowOnBothPanes(QByteArrayView message) override;

    const PaneModel& pane(BotSlot slot) const { return m_panes.at(slot); }

signals:
    void paneChanged(BotSlot slot);

private:
    std::array<PaneModel, kBotCount> m_panes;
    Clock m_clock;
};
