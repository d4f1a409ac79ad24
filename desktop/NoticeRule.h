#pragma once
// When one account deserves a desktop notice, and what it says; pure, so that tests drive
// it with states and durations of their own. An account out of its channel for 2 minutes
// (logging in, waiting, refused; not while the user keeps it down) gets one notice for that
// outage, updated in place when what it says changes (another reason, a refusal); a refused
// login gets one at once; once back in its channel after such a notice, a last one replaces
// it. A new outage after that gets a new notice.
#include "bots/AccountState.h"

#include <QByteArray>
#include <QString>

class NoticeRule {
public:
    static constexpr qint64 kOutOfChannelNoticeMs = 2 * 60 * 1000;

    // What the rule reads of an account; times in milliseconds.
    struct Account {
        QByteArray name;
        AccountState::Phase phase = AccountState::Phase::kStopped;
        qint64 sinceWallMs = 0;       // when the present phase began
        qint64 outOfChannelForMs = 0; // up to now
        qint64 outSinceWallMs = 0;    // when the account left its channel
        QByteArray lastReason;
    };

    struct Notice {
        enum class Kind {
            kNone,    // nothing to show or change
            kNew,     // a notice of its own
            kReplace, // in place of this account's notice shown last
        };
        Kind kind = Kind::kNone;
        QString summary; // plain text
        QString body;    // plain text
    };

    // The notice to show now, given the account as it is now; the rule remembers what it
    // showed.
    Notice evaluate(const Account& account);
    // In how many milliseconds evaluate() may have a notice without any change of the
    // account's state (the 2 minutes running out); -1 when not.
    qint64 nextCheckInMs(const Account& account) const;

private:
    Notice show(Notice::Kind kind, const QString& summary, const QString& body);

    // A notice of the present outage is shown, with these texts.
    bool m_shown = false;
    qint64 m_outSinceWallMs = 0;
    QString m_summary;
    QString m_body;
};
