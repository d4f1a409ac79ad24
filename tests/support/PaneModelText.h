#pragma once
// A pane's whole text, as the user would read it with CR LF kept.
#include "ui/PaneModel.h"

inline QString paneText(const PaneModel& pane)
{
    QString all;
    for (const PaneRun& run : pane.runs())
        all += run.text;
    return all;
}
