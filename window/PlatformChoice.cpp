/*
 * Reads the session's environment, picks a platform plugin from it and builds the argument vector
 * handed to the application object.
 */
#include "window/PlatformChoice.h"

#include <QtGlobal>

SessionEnvironment SessionEnvironment::fromProcess()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")};
}

QByteArray choosePlatform(const SessionEnvironment& session)
{
    // Qt itself takes an empty QT_QPA_PLATFORM for an unset one.
    if (!session.qtQpaPlatform.isEmpty() || session.display.isEmpty())
        return {};
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    return wayland ? QByteArrayLiteral("xcb") : QByteArray();
}

QtArguments::QtArguments(int argc, char* argv[], const SessionEnvironment& session)
    : m_platform(choosePlatform(session))
    , m_values(argv, argv + argc)
{
    if (!m_platform.isEmpty()) {
        // These pointers point into member arrays, so the argument vector is only valid while this
        // object lives.
        m_values.push_back(m_platformOption.data());
        m_values.push_back(m_platform.data());
    }
    // The count leaves out the terminating null pointer appended next.
    m_count = static_cast<int>(m_values.size());
    m_values.push_back(nullptr);
}
