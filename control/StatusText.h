#pragma once
// The status as the user reads it on a terminal: per copy its PID, mode and
// configuration file, then a line per account with its state and since when (in the
// given zone), its drops and its share of time in the channel, and its last reason on a
// line of its own. Text that came from a server or a file shows its control characters
// as escapes, so that it can only be read, never act on the terminal.
#include "control/CopyStatus.h"

#include <QString>
#include <QTimeZone>

namespace StatusText {

// One copy's lines, each ending in a line feed.
QString copyText(const CopyStatus& copy, const QTimeZone& zone);
// Every copy, a blank line between two, or one line saying that none runs.
QString reportText(const StatusReport& report, const QTimeZone& zone);
// "99.9%": the share cut (not rounded) to a tenth of a percent, so that an account that
// was out of its channel for a moment never shows 100%.
QString percent(double share);

} // namespace StatusText
