#include "window/TrayMenu.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

TrayMenu::TrayMenu(QWidget& window, QObject* parent) : QObject(parent), m_window(window), m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    m_showHide = m_menu->addAction(QString());
    m_showHide->setObjectName(QStringLiteral("mnuTrayShowHide"));
    connect(m_showHide, &QAction::triggered, this, [this] {
        if (m_window.isVisible())
            emit hideRequested();
        else
            emit showRequested();
    });
    const auto add = [this](const char* name, const QString& caption, void (TrayMenu::*request)()) {
        QAction* action = m_menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, request);
    };
    add("mnuTrayConnectAll", QStringLiteral("&Connect All"), &TrayMenu::connectAllRequested);
    add("mnuTrayDiscAll", QStringLiteral("&Disconnect All"), &TrayMenu::disconnectAllRequested);
    m_menu->addSeparator();
    add("mnuTrayExit", QStringLiteral("E&xit"), &TrayMenu::exitRequested);
    followWindow();
    m_window.installEventFilter(this);
}

// The menu is a top-level widget with no parent, so that it is not a child of the
// window it hides; it goes with this object.
TrayMenu::~TrayMenu()
{
    delete m_menu;
}

bool TrayMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        followWindow();
    return QObject::eventFilter(watched, event);
}

// Set ahead of time rather than when the menu opens: a StatusNotifierItem host reads
// the exported menu without telling the program first.
void TrayMenu::followWindow()
{
    m_showHide->setText(m_window.isVisible() ? QStringLiteral("&Hide") : QStringLiteral("&Show"));
}
