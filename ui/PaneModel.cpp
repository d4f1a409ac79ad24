#include "ui/PaneModel.h"

#include "ui/PaneText.h"

void PaneModel::insertEntry(std::initializer_list<PaneRun> runs)
{
    int entryChars = 0;
    for (const PaneRun& run : runs)
        entryChars += paneCharCount(run.text);
    // An entry of no characters changes nothing, not even the emptying.
    if (entryChars == 0)
        return;
    // An empty pane is never emptied, so its count stays. Example: 340 held plus 20 is 360 > 350,
    // so the pane empties and then holds 20.
    if (m_lengthChars > 0 && m_lengthChars + entryChars > kPaneLimitChars) {
        m_runs.clear();
        m_lengthChars = 0;
        ++m_emptiedCount;
    }
    for (const PaneRun& run : runs) {
        if (!run.text.isEmpty())
            m_runs.push_back(run);
    }
    m_lengthChars += entryChars;
}
