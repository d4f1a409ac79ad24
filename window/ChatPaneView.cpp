/*
 * Mirrors one slot's pane model into its widget by appending only the runs not yet shown, and
 * redraws everything when the model's emptied count changes.
 */
#include "window/ChatPaneView.h"

#include "ui/ChatPanes.h"
#include "ui/PaneColour.h"
#include "window/RichTextPane.h"

ChatPaneView::ChatPaneView(ChatPanes& panes, BotSlot slot, RichTextPane& widget, QObject* parent)
    : QObject(parent)
    , m_panes(panes)
    , m_slot(slot)
    , m_widget(widget)
{
    // Changes to the other slot are ignored; while a refresh is already queued, later changes ride
    // along with it.
    connect(&panes, &ChatPanes::paneChanged, this, [this](BotSlot changed) {
        if (changed != m_slot || m_refreshQueued)
            return;
        m_refreshQueued = true;
        // Queued, so the refresh runs after the current event finishes writing entries.
        QMetaObject::invokeMethod(this, &ChatPaneView::refresh, Qt::QueuedConnection);
    });
    refresh();
}

void ChatPaneView::refresh()
{
    m_refreshQueued = false;
    const PaneModel& pane = m_panes.pane(m_slot);
    // The pane emptied itself since the last redraw, so the runs already shown are gone and
    // indexing restarts at zero.
    if (pane.emptiedCount() != m_emptiedCountShown) {
        m_widget.clearText();
        m_runsShown = 0;
        m_emptiedCountShown = pane.emptiedCount();
    }
    const auto& runs = pane.runs();
    // m_runsShown indexes the model's runs, so only runs appended since the last refresh are
    // drawn.
    for (; m_runsShown < runs.size(); ++m_runsShown) {
        const PaneRun& run = runs[m_runsShown];
        m_widget.appendRun(run.text, PaneColour::toRgb(run.colour), run.timestampAttr);
    }
}
