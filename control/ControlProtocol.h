#pragma once
// What a running copy and the programs that ask it say to each other over its socket: a
// request of one line ("status" or "show-window", then a line feed), and one answer, a
// JSON object on one line (see StatusJson), after which the copy closes the connection.
// Both ends bound what they read and how long they wait, so that neither a stuck copy nor
// a stuck client holds the other up.
#include <QtGlobal>

namespace ControlProtocol {

inline constexpr char kStatusRequest[] = "status";
// Status as for kStatusRequest, and "windowShown": whether the copy brought its window
// forward (false without a window).
inline constexpr char kShowWindowRequest[] = "show-window";

// The longest request line, line feed included; a longer one is refused unread.
constexpr qsizetype kMaxRequestBytes = 64;
// The longest answer a client reads; a copy's answer is far smaller.
constexpr qsizetype kMaxAnswerBytes = 64 * 1024;
// A reason longer than this is cut in the answer.
constexpr qsizetype kMaxReasonChars = 512;
// A copy drops a connection that has not given it a request and taken the answer in
// this time, and serves at most this many at once.
constexpr int kConnectionTimeoutMs = 2000;
constexpr int kMaxConnections = 8;
// A client waits this long for the answers of all copies together.
constexpr int kAnswerTimeoutMs = 1500;

} // namespace ControlProtocol
