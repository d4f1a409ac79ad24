#pragma once
// The line the service manager shows for the program (`systemctl --user status`): both
// accounts' states in one line, e.g.
//   IdlerOne: in its channel since 12:03:10; IdlerTwo: waiting to reconnect since 12:04:00 (Connection refused)
// Names and reasons come from Config.ini and from servers: control characters and those
// that reorder a line become escapes as in the logs ("\x0a", "\u202e"; a line break would
// end the status and start another assignment of the notify protocol), a reason is cut to a bounded length, and bytes
// that are not UTF-8 are escaped too, since the service manager drops a status that is not.
#include "bots/AccountState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ServiceStatusText {
struct Account {
    QByteArray name;
    AccountState::Phase phase = AccountState::Phase::kStopped;
    qint64 sinceWallMs = 0;
    QByteArray lastReason;
};

constexpr int kReasonMaxBytes = 160;
constexpr int kNameMaxBytes = 127;

// timeSpec: the clock the times are written in, local time but for tests.
QByteArray format(const QList<Account>& accounts, Qt::TimeSpec timeSpec = Qt::LocalTime);
// text cut to at most maxBytes (at a character's start, "..." added), then made one line of
// valid UTF-8 as above.
QByteArray oneLine(QByteArrayView text, int maxBytes);
} // namespace ServiceStatusText
