#pragma once
// libsystemd's notify calls, loaded at run time, and only by a copy that a service manager
// asks to notify it: linked at start, the library and the five it pulls in would cost
// every headless start outside systemd their mapping and relocation, and about 0.7 MB of
// resident memory, for nothing. (The window maps it anyway, through the D-Bus library.)
#include <QByteArray>

#include <cstdint>

class SystemdLibrary {
public:
    // Loads the library; see error() when that failed.
    SystemdLibrary();
    ~SystemdLibrary();
    SystemdLibrary(const SystemdLibrary&) = delete;
    SystemdLibrary& operator=(const SystemdLibrary&) = delete;

    bool isLoaded() const { return m_notify != nullptr; }
    // Why it could not be loaded.
    const QByteArray& error() const { return m_error; }

    // sd_notify(0, state); false when it failed or the library is not loaded.
    bool notify(const char* state) const;
    // sd_watchdog_enabled(0, ...): the interval in microseconds the manager asks this
    // process for, or 0.
    uint64_t watchdogIntervalUs() const;

private:
    void* m_handle = nullptr;
    int (*m_notify)(int, const char*) = nullptr;
    int (*m_watchdogEnabled)(int, uint64_t*) = nullptr;
    QByteArray m_error;
};
