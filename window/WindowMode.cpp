#include "window/WindowMode.h"

#include "app/CommandLine.h"
#include "app/ConfigReload.h"
#include "app/ProgramEnd.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "bots/WatchedAccount.h"
#include "config/LoadSettings.h"
#include "control/SecondStart.h"
#include "desktop/AccountNotices.h"
#include "desktop/DesktopNotifications.h"
#include "service/ServiceNotifier.h"
#include "window/FontSubstitutes.h"
#include "window/PlatformChoice.h"
#include "window/frmBot.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {
// The box runs in the program's own event loop, not in one of its own, so that SIGINT
// and SIGTERM are read while it is up.
int showOtherCopyRuns(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VeXaLoNe"), message, QMessageBox::Ok);
    const auto end = [] { QCoreApplication::exit(ProgramStart::kExitOtherCopyRuns); };
    QObject::connect(&box, &QMessageBox::finished, end);
    TerminationSignals signalEvents;
    QObject::connect(&signalEvents, &TerminationSignals::terminationRequested, end);
    box.show();
    return QApplication::exec();
}

// Shows line as a desktop notification, waiting at most the notification's own bound for
// the server to take it, so that the program ends soon in any case.
void tellTheDesktop(QString line)
{
    line.remove(QRegularExpression(QStringLiteral("^vexalone: ")));
    if (!line.isEmpty())
        line[0] = line[0].toUpper();
    QEventLoop loop;
    bool done = false;
    DesktopNotifications::showOnce(QStringLiteral("VeXaLoNe"), line, &loop, [&](bool) {
        done = true;
        loop.quit();
    });
    // Without a bus the answer may have come already.
    if (!done)
        loop.exec();
}
} // namespace

int runWindow(int argc, char* argv[], const CommandLine& commandLine)
{
    TerminationSignals::block();
    QtArguments qtArguments(argc, argv, SessionEnvironment::fromProcess());
    QApplication app(qtArguments.count(), qtArguments.values());
    // The Wayland app_id; docks and shells match the window to its menu entry by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.vexalone.VeXaLoNe"));
    // The window hides to the tray; the program ends only by closing it or Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    ProgramStart start(commandLine);
    if (!start.lockAccounts()) {
        // The copy that keeps the accounts brings its window forward, or says it has none.
        const SecondStart::Reply reply = SecondStart::askHolder(start.otherCopyPid(), LoadSettings(start.iniPath()));
        if (reply.answered()) {
            const int status = reply.print();
            // Started from a menu, the copy has no terminal to show its line on.
            if (reply.outcome == SecondStart::Reply::Outcome::kNoWindow && !commandLine.noNotify)
                tellTheDesktop(reply.line());
            return status;
        }
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        return showOtherCopyRuns(start.otherCopyMessage());
    }
    installFontSubstitutes();
    // Made once the sessions have started, and gone before them.
    ServiceNotifier* service = nullptr;
    // A file that cannot be read would log both accounts in with empty values.
    frmBot window(
        start.configProblem().isEmpty() ? start.iniPath() : QString(),
        [&start, &service] {
            if (service)
                service->stopping();
            start.release();
            endProgram();
        },
        [&start](SessionOutput& panes) -> SessionOutput& { return start.outputFor(panes); });
    window.sessions().setPasswordLookup(start.passwordLookup());
    start.showConfigNotices(window.output());
    window.Form_Load(commandLine.hidden);
    start.serveStatus(window.sessions(), [&window] { window.restoreFromTray(); });
    ServiceNotifier serviceNotifier(watchedAccounts(window.sessions()));
    service = &serviceNotifier;
    serviceNotifier.sessionsStarted();
    // Desktop notices about the accounts, unless --no-notify.
    std::unique_ptr<DesktopNotifications> notifications;
    std::unique_ptr<AccountNotices> accountNotices;
    if (!commandLine.noNotify) {
        notifications = std::make_unique<DesktopNotifications>();
        accountNotices = std::make_unique<AccountNotices>(watchedAccounts(window.sessions()), *notifications);
    }

    TerminationSignals signalEvents;
    QObject::connect(&signalEvents, &TerminationSignals::terminationRequested, &window, &frmBot::mnuExit_Click);
    QObject::connect(&signalEvents, &TerminationSignals::reloadRequested, &window, [&start, &window] {
        reloadConfig(start, window.sessions(), window.output());
        window.settingsReread();
    });
    return QApplication::exec();
}
