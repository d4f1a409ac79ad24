#pragma once
// The text of one chat pane as runs of characters with a colour and the timestamp
// attribute, and the pane's length rule: after every change, a pane holding more
// than kPaneLimitChars characters is emptied. The widget drops the CR of CR LF, so
// the length is counted here, where CR LF is two characters.
#include <QString>
#include <QtGlobal>

#include <vector>

struct PaneRun {
    QString text;
    qint32 colour = 0;  // 0xBBGGRR
    bool timestampAttr = false;
};

class PaneModel {
public:
    static constexpr int kPaneLimitChars = 350;

    // Writes text at the end of the pane, then applies the length rule. Writing
    // nothing changes nothing.
    void insert(const QString& text, qint32 colour, bool timestampAttr);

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
