#pragma once
// Hides a window behind the tray icon and brings it back where it was, on every
// platform plugin. Through X11 a window manager may place a window that is mapped
// again anywhere (GNOME's moved it up by its title bar at each cycle), so the frame's
// position from before the hide is put back. On native Wayland the compositor can
// hide (minimise) a window without telling it, and only a window mapped anew comes
// back, so there a restore always maps it again.
#include <QPoint>

#include <optional>

class QWidget;

class TrayHiding {
public:
    explicit TrayHiding(QWidget& window) : m_window(window) {}

    void hide();
    void restore();
    // Whether the window runs as a native Wayland client.
    static bool nativeWayland();

private:
    QWidget& m_window;
    // The frame's top-left corner when the window was hidden, until it is back.
    std::optional<QPoint> m_hiddenAt;
};
