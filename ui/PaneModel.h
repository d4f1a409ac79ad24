#pragma once
// The text of one chat pane as runs of characters with a colour and the timestamp
// attribute, and the pane's length rule, applied per entry before it is written:
// an entry that would take the pane past kPaneLimitChars characters empties the
// pane first and is then written whole, so the newest entry is always shown in
// full. The widget drops the CR of CR LF, so the length is counted here, where
// CR LF is two characters.
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

struct PaneRun {
    QString text;
    qint32 colour = 0; // 0xBBGGRR
    bool timestampAttr = false;
};

class PaneModel {
public:
    static constexpr int kPaneLimitChars = 350;

    // Writes one entry's runs at the end of the pane, after emptying the pane when
    // they would not fit beside what it holds. An entry longer than the limit on
    // its own goes whole into the empty pane. Empty runs are not kept.
    void insertEntry(std::initializer_list<PaneRun> runs);

    int length() const { return m_lengthChars; }
    const std::vector<PaneRun>& runs() const { return m_runs; }
    // How many times the pane has emptied itself; a view that saw a different
    // count must redraw from scratch.
    quint64 emptiedCount() const { return m_emptiedCount; }

private:
    std::vector<PaneRun> m_runs;
    int m_lengthChars = 0;
    quint64 m_emptiedCount = 0;
};
