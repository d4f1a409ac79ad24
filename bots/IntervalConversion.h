#pragma once
// Turns a watchdog's Interval setting into a timer period: the text must be one number
// (decimal or &H/&O, blanks around it allowed), rounded half to even, within 0..65535 ms.
#include "platform/Timer.h"

#include <QByteArrayView>

#include <optional>

// The period in milliseconds, or nullopt when the text is empty, is not a number, or rounds
// to a value outside 0..Timer::kMaxIntervalMs.
std::optional<int> convertInterval(QByteArrayView text);
