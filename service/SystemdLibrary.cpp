#include "service/SystemdLibrary.h"

#include <systemd/sd-daemon.h>

#include <dlfcn.h>

namespace {
// The library's ABI name, which Debian's libsystemd0 installs.
constexpr char kLibraryName[] = "libsystemd.so.0";
} // namespace

SystemdLibrary::SystemdLibrary()
{
    m_handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = ::dlerror();
        return;
    }
    // The declarations of sd-daemon.h check that the symbols are used as they are declared.
    auto notify = reinterpret_cast<decltype(&sd_notify)>(::dlsym(m_handle, "sd_notify"));
    auto watchdogEnabled = reinterpret_cast<decltype(&sd_watchdog_enabled)>(::dlsym(m_handle, "sd_watchdog_enabled"));
    if (!notify || !watchdogEnabled) {
        m_error = QByteArray(kLibraryName) + " has no sd_notify or sd_watchdog_enabled";
        return;
    }
    m_notify = notify;
    m_watchdogEnabled = watchdogEnabled;
}

SystemdLibrary::~SystemdLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

bool SystemdLibrary::notify(const char* state) const
{
    return m_notify && m_notify(0, state) > 0;
}

uint64_t SystemdLibrary::watchdogIntervalUs() const
{
    uint64_t intervalUs = 0;
    // Also checks WATCHDOG_PID: a watchdog meant for another process is none of ours.
    if (!m_watchdogEnabled || m_watchdogEnabled(0, &intervalUs) <= 0)
        return 0;
    return intervalUs;
}
