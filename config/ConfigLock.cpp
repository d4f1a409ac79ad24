#include "config/ConfigLock.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
// Of the path's SHA-256, in hex: far more than enough to tell a user's files apart.
constexpr qsizetype kLockNameHashChars = 32;
} // namespace

QString ConfigLock::lockFilePath(const QString& runtimeDir, const QString& canonicalConfigPath)
{
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonicalConfigPath), QCryptographicHash::Sha256).toHex();
    return runtimeDir + QStringLiteral("/vexalone-") + QString::fromLatin1(hash.first(kLockNameHashChars)) +
           QStringLiteral(".lock");
}

ConfigLock::ConfigLock(const QString& lockFilePath) : m_path(lockFilePath), m_lock(lockFilePath)
{
    // A running copy holds its lock for days: only a dead owner makes it stale, never age.
    m_lock.setStaleLockTime(0);
}

ConfigLock::Outcome ConfigLock::acquire()
{
    if (m_lock.tryLock(0))
        return Outcome::Acquired;
    if (m_lock.error() != QLockFile::LockFailedError)
        return Outcome::Unavailable;
    QString hostName, appName;
    if (!m_lock.getLockInfo(&m_ownerPid, &hostName, &appName))
        m_ownerPid = 0;
    return Outcome::HeldByOther;
}
