#pragma once
// The tray icon's context menu: Show or Hide the window (the entry's text follows
// whether the window is visible), Connect All, Disconnect All, Exit. It only asks:
// the window carries each command out as the File menu's entry of the same name does.
#include <QObject>

class QAction;
class QMenu;
class QWidget;

class TrayMenu : public QObject {
    Q_OBJECT
public:
    // window is the one whose visibility the first entry follows; it must outlive this.
    explicit TrayMenu(QWidget& window, QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() const { return m_menu; }
    // For tests: the entries in their order.
    QAction* showHideAction() const { return m_showHide; }

signals:
    void showRequested();
    void hideRequested();
    void connectAllRequested();
    void disconnectAllRequested();
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();

    QWidget& m_window;
    QMenu* m_menu;
    QAction* m_showHide;
};
