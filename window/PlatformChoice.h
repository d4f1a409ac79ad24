#pragma once
// Which of Qt's platform plugins the window asks for, decided from the session's
// environment before the application object exists. In a Wayland session that also
// offers X11 (XWayland), the window runs through X11: there a compositor may centre
// it and tell it that it was minimised, so that it can hide behind the tray icon,
// which native Wayland never allows. A plugin the user names is always kept.
#include <QByteArray>

#include <vector>

struct SessionEnvironment {
    QByteArray qtQpaPlatform;  // QT_QPA_PLATFORM
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray sessionType;    // XDG_SESSION_TYPE

    static SessionEnvironment fromProcess();
};

// The plugin to ask Qt for, or empty to leave the choice to Qt.
QByteArray choosePlatform(const SessionEnvironment& session);

// The program's arguments for the application object, with Qt's -platform option added
// when the session calls for a plugin other than Qt's own choice. It must outlive the
// application object, which keeps pointers to the strings.
class QtArguments {
public:
    QtArguments(int argc, char* argv[], const SessionEnvironment& session);

    int& count() { return m_count; }
    char** values() { return m_values.data(); }

private:
    QByteArray m_platformOption = QByteArrayLiteral("-platform");
    QByteArray m_platform;
    std::vector<char*> m_values;
    int m_count = 0;
};
