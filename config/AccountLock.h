#pragma once
// One account's lock file, held by at most one process at a time: an advisory lock
// (flock) on the file, which the kernel drops when the process ends however it ends, so
// a copy that crashed or was killed never blocks the next one. The file stays where it is
// (removing it would let two copies lock two different files of one name) and holds the
// holder's process ID, for the message of a copy that is refused.
#include <QString>

class AccountLock {
public:
    enum class Outcome { Acquired, HeldByOther, Unavailable };

    explicit AccountLock(QString path);
    ~AccountLock();
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

    // Never waits for the holder. Unavailable when the file cannot be opened or locked at
    // all (errorString() says why).
    Outcome acquire();
    bool isHeld() const { return m_fd >= 0; }
    // After HeldByOther: the holder's process ID, or 0 when it has not written it yet.
    qint64 ownerPid() const { return m_ownerPid; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    Outcome unavailable(const QString& what, int fd);

    const QString m_path;
    int m_fd = -1;
    qint64 m_ownerPid = 0;
    QString m_error;
};
