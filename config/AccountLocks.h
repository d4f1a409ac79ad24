#pragma once
// One copy of the program per account: each slot holds the lock of the account it logs
// in, so that no two copies, whatever their Config.ini or environment, log one account
// in twice and make its two logins fight. The key is the account as the server compares
// it (without regard to ASCII case) and the Server value as written; the lock files lie
// in one folder of the user's (the state folder, which the same home always gives). Both
// slots naming one account share its lock: a configuration is no conflict with itself.
#include "config/AccountLock.h"
#include "config/BotSlot.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class AccountLocks {
public:
    enum class Outcome {
        Acquired,
        // An empty account or server can log nothing in: there is nothing to hold.
        NotNeeded,
        HeldByOther,
        Unavailable,
    };
    struct Result {
        Outcome outcome = Outcome::NotNeeded;
        qint64 ownerPid = 0; // with HeldByOther: the holder's process ID, 0 when unknown
        QString error;       // with Unavailable: why
    };

    // The lock file's name for an account on a server: the same account and server always
    // give the same name, any other pair another name, and never a path or a hidden file.
    static QString fileName(const QByteArray& account, const QByteArray& server);

    // The folder is created (private) at the first acquire() that needs it.
    explicit AccountLocks(QString folder);
    ~AccountLocks();
    AccountLocks(const AccountLocks&) = delete;
    AccountLocks& operator=(const AccountLocks&) = delete;

    // Makes the slot hold this account's lock. A slot that holds it already keeps it (so
    // a re-read of an unchanged configuration never lets go of it); a lock the slot held
    // for another account is let go once the new one is acquired (or not needed, or cannot
    // be locked). Refused because another copy holds it, the slot keeps what it held.
    Result acquire(BotSlot slot, const QByteArray& account, const QByteArray& server);
    // The slot holds nothing afterwards; a lock the other slot shares stays held.
    void release(BotSlot slot);
    void releaseAll();
    bool holds(BotSlot slot) const { return m_slots.at(slot).lock != nullptr; }

private:
    struct SlotLock {
        QByteArray account; // lower-case
        QByteArray server;
        std::shared_ptr<AccountLock> lock;
    };

    const QString m_folder;
    std::array<SlotLock, kBotCount> m_slots;
};
