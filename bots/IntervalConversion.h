#pragma once
// Turns a watchdog's Interval setting into a timer period: the text must be one number
// (decimal or &H/&O, blanks around it allowed), rounded half to even, within 0..65535 ms.
#include <QByteArrayView>

#include <optional>

constexpr int kMaxTimerIntervalMs = 65535;

// The period in milliseconds, or nullopt when the text is empty, is not a number, or rounds
// to a value outside 0..kMaxTimerIntervalMs.
std::optional<int> convertInterval(QByteArrayView text);
