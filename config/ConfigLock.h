#pragma once
// One running copy per configuration file: a lock file in the user's runtime folder,
// named after the canonical path of the Config.ini, held for as long as the program runs.
// A lock whose owner no longer runs (a copy that crashed or was killed) is taken over;
// a lock held by a running copy is never taken, however old.
#include <QLockFile>
#include <QString>

class ConfigLock {
public:
    enum class Outcome { Acquired, HeldByOther, Unavailable };

    // The lock's file for the configuration at canonicalConfigPath: the same path always
    // gives the same name, different paths different names, always inside runtimeDir.
    static QString lockFilePath(const QString& runtimeDir, const QString& canonicalConfigPath);

    explicit ConfigLock(const QString& lockFilePath);
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    // Unavailable when the lock file cannot be written at all (no runtime folder).
    Outcome acquire();
    // After HeldByOther: the process ID of the copy that holds it, or 0 if unknown.
    qint64 ownerPid() const { return m_ownerPid; }
    QString filePath() const { return m_path; }

private:
    const QString m_path;
    QLockFile m_lock;
    qint64 m_ownerPid = 0;
};
