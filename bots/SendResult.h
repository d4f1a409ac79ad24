#pragma once
// What became of a line handed to SendToBot, and the words that tell the user why a
// typed line was not taken (it then stays where the user typed it).
#include <QByteArray>

enum class SendResult {
    kAccepted, // queued; it goes out when the pacing allows
    kNotConnected,
    kLoginUnconfirmed, // connected, but the server has not confirmed the login
    kQueueFull,        // SendPacer::kMaxQueuedLines wait already
};

// One status line, without its CR LF; empty for kAccepted.
QByteArray notSentReason(SendResult result);
