/*
 * Maps each SendResult to the status line shown when a typed line is refused; the queue-full text
 * names SendPacer's limit, so it follows that constant.
 */
#include "bots/SendResult.h"

#include "bots/SendPacer.h"

QByteArray notSentReason(SendResult result)
{
    switch (result) {
    case SendResult::kAccepted:
        break;
    case SendResult::kNotConnected:
        return "Nothing was sent: not connected to the server.";
    case SendResult::kLoginUnconfirmed:
        return "Nothing was sent: the server has not confirmed the login yet.";
    case SendResult::kQueueFull:
        return "Nothing was sent: " + QByteArray::number(SendPacer::kMaxQueuedLines) +
               " lines are already waiting to go out.";
    }
    // Reached only from kAccepted's break, giving the empty reason.
    return QByteArray();
}
