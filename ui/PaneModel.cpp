#include "ui/PaneModel.h"

#include "ui/PaneText.h"

void PaneModel::insert(const QString& text, qint32 colour, bool timestampAttr)
{
    if (text.isEmpty())
        return;
    m_lengthChars += paneCharCount(text);
    if (m_lengthChars > kPaneLimitChars) {
        m_runs.clear();
        m_lengthChars = 0;
        ++m_emptiedCount;
        return;
    }
    m_runs.push_back(PaneRun{text, colour, timestampAttr});
}
