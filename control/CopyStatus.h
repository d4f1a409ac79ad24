#pragma once
// What one running copy says about itself when asked, and what the status command makes
// of all of them: plain values, so that the text and the JSON are formatted (and tested)
// without a socket or a session.
#include "bots/AccountState.h"

#include <QList>
#include <QString>

struct AccountStatus {
    QString name;   // as Config.ini spells it; empty when it names none
    QString server; // as written
    AccountState::Phase phase = AccountState::Phase::kStopped;
    qint64 sinceEpochMs = 0; // when the present phase began, by the wall clock
    QString lastReason;      // empty when there is none
    int drops = 0;
    double inChannelShare = 0.0; // 0 to 1, since the copy started
};

struct CopyStatus {
    enum class Mode { kWindow, kHeadless };

    qint64 pid = 0;
    // False for a copy whose socket is there but that gave no answer in time; nothing
    // below pid is known then.
    bool answered = false;
    Mode mode = Mode::kHeadless;
    QString configFile; // empty when the copy found none
    QList<AccountStatus> accounts;

    bool allInChannel() const;
};

struct StatusReport {
    // Every account of every copy in its channel.
    static constexpr int kExitAllInChannel = 0;
    // A copy runs with an account out of its channel, or did not answer.
    static constexpr int kExitSomeNotInChannel = 1;
    static constexpr int kExitNoCopy = 3;

    QList<CopyStatus> copies;

    int exitStatus() const;
};
