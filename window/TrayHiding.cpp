#include "window/TrayHiding.h"

#include <QGuiApplication>
#include <QWidget>

bool TrayHiding::nativeWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TrayHiding::hide()
{
    if (!m_window.isVisible())
        return;
    // A native Wayland client never learns where its window is.
    if (!nativeWayland())
        m_hiddenAt = m_window.pos();
    m_window.hide();
}

void TrayHiding::restore()
{
    // Shown or not, the window may be hidden by the compositor: only a new mapping
    // brings it back, and it goes unnoticed on a window that was in front.
    if (nativeWayland() && m_window.isVisible())
        m_window.hide();
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    if (m_hiddenAt) {
        m_window.move(*m_hiddenAt);
        m_hiddenAt.reset();
    }
    m_window.raise();
    m_window.activateWindow();
}
