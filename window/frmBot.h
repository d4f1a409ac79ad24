#pragma once
// The program's one window. Owns both accounts' sessions, their chat panes and the
// tray icon; lays out
// the fixed controls and menus, runs the start-up sequence (Form_Load) and the two
// ways of ending (closing the window, Exit), and carries the menu and send
// commands.
#include "bots/BotSessions.h"
#include "ui/ChatPanes.h"
#include "window/TrayHiding.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class SessionOutput;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class RichTextPane;
class TrayIcon;
class TrayMenu;
class TrayStatus;

class frmBot : public QMainWindow {
    Q_OBJECT
public:
    using EndProgramFn = std::function<void()>;
    // Puts an output in front of the panes (the session log): gets the panes, returns
    // what the sessions are to write to, which must outlive the window.
    using WrapOutputFn = std::function<SessionOutput&(SessionOutput& panes)>;
    // Client area, fixed: 4125 x 3960 twips.
    static constexpr int kClientWidthPx = 275;
    static constexpr int kClientHeightPx = 264;

    // An empty iniPath: no configuration was found, and the sessions stay down.
    // endProgram must not return to the event loop (the default ends the
    // process); tests pass their own.
    explicit frmBot(QString iniPath, EndProgramFn endProgram = {}, WrapOutputFn wrapOutput = {},
                    QWidget* parent = nullptr);
    ~frmBot() override;

    // The start-up sequence: both sessions connect, the window is shown and
    // painted, centred with its frame, and the tray icon is added last. hidden: the
    // window starts hidden behind the tray icon where a notification area exists.
    void Form_Load(bool hidden = false);
    // The window shown, raised and activated, from the tray or from behind others.
    void restoreFromTray();
    // Config.ini was read again: the tooltip, and what the panes and the send box say
    // to a screen reader, name the accounts as they are now.
    void settingsReread();

    // Where the sessions write: the panes, or what wrapOutput put in front of them.
    SessionOutput& output() { return *m_output; }
    BotSessions& sessions() { return *m_bots; }

    // For tests only: the parts they drive or look at directly.
    BotSession& session(BotSlot slot) { return (*m_bots)[slot]; }
    ChatPanes& panes() { return m_panes; }
    const Settings& settings() const { return m_bots->settings(); }
    TrayIcon& trayIcon() { return *m_tray; }
    TrayStatus& trayStatus() { return *m_trayStatus; }
    TrayMenu& trayMenu() { return *m_trayMenu; }
    QWidget& clientArea() { return *m_client; }

    // Menu and send commands.
    void mnuRecon1_Click();
    void mnuRecon2_Click();
    void mnuDisc1_Click();
    void mnuDisc2_Click();
    void mnuConnectAll_Click();
    void mnuDiscAll_Click();
    void mnuExit_Click();
    void cmdSend_Click();

protected:
    void closeEvent(QCloseEvent* event) override; // Form_Unload
    void changeEvent(QEvent* event) override;     // Form_Resize
    bool event(QEvent* event) override;

private:
    void createControls();
    void createMenus();
    void hideToTray();
    void createTrayMenu();
    void centreFrame();
    void describeForAssistiveTools();

    EndProgramFn m_endProgram;
    ChatPanes m_panes;
    SessionOutput* m_output = &m_panes;
    // Set until the frame is centred once its size is known.
    bool m_centringPending = false;
    std::unique_ptr<BotSessions> m_bots;
    TrayIcon* m_tray = nullptr;
    TrayHiding m_trayHiding{*this};
    TrayStatus* m_trayStatus = nullptr;
    TrayMenu* m_trayMenu = nullptr;

    QWidget* m_client = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    RichTextPane* txtChannel = nullptr;
    RichTextPane* txtChannel2 = nullptr;
    QPushButton* cmdSend = nullptr;
    QLineEdit* txtSend = nullptr;
};
