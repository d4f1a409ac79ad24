#include "window/frmBot.h"

#include "app/ProgramEnd.h"
#include "bots/ChatColour.h"
#include "bots/FlattenLineBreaks.h"
#include "ui/AccessibleTexts.h"
#include "ui/ReadableColours.h"
#include "window/ChatPaneView.h"
#include "window/RichTextPane.h"
#include "window/TrayIcon.h"
#include "window/TrayMenu.h"
#include "window/TrayStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <limits>

namespace {
constexpr int kTwipsPerPixel = 15;

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

QFont makeFont(const char* family, qreal points, int weight)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(points);
    f.setWeight(weight == 700 ? QFont::Bold : QFont::Normal);
    return f;
}

// Text in the highlighted-text system colour on black, or white where that colour
// would be unreadable on black.
QLabel* createLabel(const QString& caption, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(geometry);
    label->setAutoFillBackground(true);
    const ReadableColours::ColourPair colours =
        ReadableColours::labelColours(QApplication::palette().color(QPalette::HighlightedText).rgb());
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(colours.background));
    pal.setColor(QPalette::WindowText, QColor(colours.text));
    label->setPalette(pal);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}
RichTextPane* createPane(const QRect& geometry, QWidget* parent)
{
    auto* pane = new RichTextPane(parent);
    pane->setGeometry(geometry);
    pane->setFont(makeFont("Comic Sans MS", 8.25, 400));
    return pane;
}
} // namespace

frmBot::frmBot(QString iniPath, EndProgramFn endProgram, WrapOutputFn wrapOutput, QWidget* parent)
    : QMainWindow(parent)
    , m_endProgram(endProgram ? std::move(endProgram) : EndProgramFn([] { ::endProgram(); }))
{
    setWindowTitle(QStringLiteral("VeXaLoNe v1.4 By ZaNTe"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    if (wrapOutput)
        m_output = &wrapOutput(m_panes);
    // The timers of both sessions start counting here, with the window.
    m_bots = std::make_unique<BotSessions>(iniPath, *m_output);
    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::restoreRequested, this, &frmBot::restoreFromTray);
    m_trayStatus = new TrayStatus(*m_tray, *m_bots, this);
    createControls();
    createMenus();
    createTrayMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmBot::~frmBot() = default;

void frmBot::createControls()
{
    m_client = new QWidget(this);
    m_client->setFixedSize(kClientWidthPx, kClientHeightPx);
    m_client->setFont(makeFont("Arial", 9, 700));
    // The 800 x 600 picture is drawn from the top-left corner, unscaled; only the
    // part under the client area shows, so only that part is decoded and kept.
    m_client->setAutoFillBackground(true);
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, Qt::black);
    QImageReader picture(QStringLiteral(":/assets/background.jpg"));
    picture.setClipRect(QRect(0, 0, kClientWidthPx, kClientHeightPx));
    pal.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(picture.read())));
    m_client->setPalette(pal);
    setCentralWidget(m_client);

    Label1 = createLabel(QStringLiteral("Bot #1"), twipsRect(120, 120, 1215, 255), m_client);
    txtChannel = createPane(twipsRect(120, 360, 3855, 1335), m_client);
    // The send command is started by Enter in the send box; the caption-less button
    // would only cover bot 1's text, so it stays hidden.
    cmdSend = new QPushButton(m_client);
    cmdSend->setGeometry(twipsRect(2280, 960, 435, 435));
    cmdSend->setFont(makeFont("MS Sans Serif", 8.25, 400));
    cmdSend->hide();
    Label2 = createLabel(QStringLiteral("Bot #2"), twipsRect(120, 1800, 1215, 255), m_client);
    txtChannel2 = createPane(twipsRect(120, 2040, 3855, 1335), m_client);
    txtSend = new QLineEdit(m_client);
    txtSend->setGeometry(twipsRect(120, 3480, 3840, 300));
    // Any length: the server judges a line too long for it, and says so.
    txtSend->setMaxLength(std::numeric_limits<int>::max());
    txtSend->setFont(makeFont("Times New Roman", 8.25, 400));
    // White on the menu-text system colour, or on black where a theme's colour would
    // leave the white text or the caret hard to see.
    const ReadableColours::ColourPair sendColours =
        ReadableColours::sendBoxColours(QApplication::palette("QMenu").color(QPalette::WindowText).rgb());
    QPalette sendPal = txtSend->palette();
    sendPal.setColor(QPalette::Base, QColor(sendColours.background));
    sendPal.setColor(QPalette::Text, QColor(sendColours.text));
    // The selection shows as the box inverted, so it is as readable as the box.
    sendPal.setColor(QPalette::Highlight, QColor(sendColours.text));
    sendPal.setColor(QPalette::HighlightedText, QColor(sendColours.background));
    txtSend->setPalette(sendPal);

    txtChannel->setObjectName(QStringLiteral("txtChannel"));
    txtChannel2->setObjectName(QStringLiteral("txtChannel2"));
    txtSend->setObjectName(QStringLiteral("txtSend"));
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));

    Label1->setBuddy(txtChannel);
    Label2->setBuddy(txtChannel2);
    describeForAssistiveTools();

    setTabOrder(txtChannel, txtSend);
    setTabOrder(txtSend, cmdSend);
    setTabOrder(cmdSend, txtChannel2);
    txtChannel->setFocus();

    connect(txtSend, &QLineEdit::returnPressed, this, &frmBot::cmdSend_Click);
    connect(cmdSend, &QPushButton::clicked, this, &frmBot::cmdSend_Click);

    new ChatPaneView(m_panes, kBot1, *txtChannel, this);
    new ChatPaneView(m_panes, kBot2, *txtChannel2, this);
}

void frmBot::createMenus()
{
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    const auto add = [this](QMenu* menu, const char* name, const QString& caption, void (frmBot::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(action, &QAction::triggered, this, handler);
    };
    add(mnuFile, "mnuRecon1", QStringLiteral("Connect Bot &1"), &frmBot::mnuRecon1_Click);
    add(mnuFile, "mnuRecon2", QStringLiteral("Connect Bot &2"), &frmBot::mnuRecon2_Click);
    add(mnuFile, "mnuDisc1", QStringLiteral("Disconnect Bot &1"), &frmBot::mnuDisc1_Click);
    add(mnuFile, "mnuDisc2", QStringLiteral("Disconnect Bot &2"), &frmBot::mnuDisc2_Click);
    add(mnuFile, "mnuConnectAll", QStringLiteral("&Connect All"), &frmBot::mnuConnectAll_Click);
    add(mnuFile, "mnuDiscAll", QStringLiteral("&Disconnect All"), &frmBot::mnuDiscAll_Click);
    mnuFile->addSeparator()->setObjectName(QStringLiteral("line"));
    add(mnuFile, "mnuExit", QStringLiteral("E&xit"), &frmBot::mnuExit_Click);

    // The Options items do nothing when chosen: the layout has them, no command.
    QMenu* mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    add(mnuOptions, "mnuReconMs", QStringLiteral("Set Recon MS"), nullptr);
    add(mnuOptions, "mnuClearMs", QStringLiteral("Set Clear MS"), nullptr);
}

void frmBot::Form_Load(bool hidden)
{
    m_bots->start();
    // The sessions hold the accounts' settings from their start on.
    describeForAssistiveTools();
    adjustSize();
    centreFrame();
    // The window manager adds the frame only once the window is shown; it is centred
    // again when the frame's size is known.
    m_centringPending = true;
    // Without a notification area a hidden window could never be brought back.
    if (!hidden || !TrayIcon::isAvailable()) {
        show();
        repaint();
    }
    m_tray->add(m_trayStatus->icon(), m_trayStatus->tooltip());
}

void frmBot::settingsReread()
{
    m_trayStatus->refresh();
    describeForAssistiveTools();
}

void frmBot::describeForAssistiveTools()
{
    const auto describe = [](QWidget& widget, const AccessibleText& text) {
        widget.setAccessibleName(text.name);
        widget.setAccessibleDescription(text.description);
    };
    describe(*txtChannel, paneAccessibleText(kBot1, settings().bots[kBot1]));
    describe(*txtChannel2, paneAccessibleText(kBot2, settings().bots[kBot2]));
    describe(*txtSend, sendBoxAccessibleText(settings().bots[kBot1]));
}

// The tray's menu carries out the File menu's commands; Show restores as a click on
// the icon does, Hide hides as minimising does.
void frmBot::createTrayMenu()
{
    m_trayMenu = new TrayMenu(*this, this);
    connect(m_trayMenu, &TrayMenu::showRequested, this, &frmBot::restoreFromTray);
    connect(m_trayMenu, &TrayMenu::hideRequested, this, &frmBot::hideToTray);
    connect(m_trayMenu, &TrayMenu::connectAllRequested, this, &frmBot::mnuConnectAll_Click);
    connect(m_trayMenu, &TrayMenu::disconnectAllRequested, this, &frmBot::mnuDiscAll_Click);
    connect(m_trayMenu, &TrayMenu::exitRequested, this, &frmBot::mnuExit_Click);
    m_tray->setContextMenu(m_trayMenu->menu());
}

void frmBot::centreFrame()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame's top-left corner, title bar included.
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

bool frmBot::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (m_centringPending && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameGeometry().size() != geometry().size()) {
        m_centringPending = false;
        centreFrame();
    }
    return handled;
}

void frmBot::closeEvent(QCloseEvent* event)
{
    m_tray->remove();
    event->accept();
    m_endProgram();
}

void frmBot::mnuExit_Click()
{
    // The icon goes first, so none is left behind in the notification area.
    m_tray->remove();
    // Only bot 1's watchdog is stopped, on purpose; the process ends next anyway.
    (*m_bots)[kBot1].disconnectByUser();
    (*m_bots)[kBot2].Close();
    m_endProgram();
}

void frmBot::mnuRecon1_Click()
{
    (*m_bots)[kBot1].connectByUser();
}

void frmBot::mnuRecon2_Click()
{
    (*m_bots)[kBot2].connectByUser();
}

void frmBot::mnuDisc1_Click()
{
    (*m_bots)[kBot1].disconnectByUser();
}

void frmBot::mnuDisc2_Click()
{
    (*m_bots)[kBot2].disconnectByUser();
}

void frmBot::mnuConnectAll_Click()
{
    // Both are closed before either connects again.
    m_bots->closeAll();
    for (BotSlot slot : kBotSlots)
        (*m_bots)[slot].connectByUser();
}

void frmBot::mnuDiscAll_Click()
{
    for (BotSlot slot : kBotSlots)
        (*m_bots)[slot].disconnectByUser();
}

void frmBot::cmdSend_Click()
{
    // One send is one server line: a pasted line break could otherwise smuggle a
    // second line, or a command, past it.
    const QByteArray line = flattenLineBreaks(txtSend->text()).toUtf8();
    const SendResult result = (*m_bots)[kBot1].SendToBot(line);
    if (result == SendResult::kAccepted) {
        // Nothing runs between the send and this, so nothing typed meanwhile is lost.
        txtSend->clear();
        return;
    }
    // The text stays in the box, to be sent again once bot 1 can take it.
    output().AddChat(kBot1, notSentReason(result) + "\r\n", ChatColour::kRed);
}

void frmBot::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Without a notification area a hidden window could never come back, so it
    // stays minimised in the task bar.
    if (!m_tray->isShown() || !TrayIcon::isAvailable())
        return;
    // Hiding from inside the state change confuses some window managers.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            hideToTray();
    });
}

void frmBot::hideToTray()
{
    m_trayHiding.hide();
}

void frmBot::restoreFromTray()
{
    m_trayHiding.restore();
}
