/*
 * Window mode: blocks the ending signals, refuses to start while another copy holds an account,
 * then builds the window over the session log and runs the event loop.
 */
#include "app/WindowMode.h"

#include "app/CommandLine.h"
#include "app/FontSubstitutes.h"
#include "app/ProgramEnd.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "app/frmBot.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int runWindow(int argc, char* argv[], const CommandLine& commandLine)
{
    // Before QApplication exists, so every thread it starts inherits the block.
    TerminationSignals::block();
    QApplication app(argc, argv);
    // The window hides to the tray; the program ends only by closing it or Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    ProgramStart start(commandLine);
    // Checked before the window exists: a refused copy shows only its message and logs nothing in.
    if (!start.lockAccounts()) {
        std::fprintf(stderr, "vexalone: %s\n", qPrintable(start.otherCopyMessage()));
        QMessageBox::warning(nullptr, QStringLiteral("VeXaLoNe"), start.otherCopyMessage());
        return ProgramStart::kExitOtherCopyRuns;
    }
    installFontSubstitutes();
    frmBot window(
        start.iniPath(),
        [&start] {
            start.releaseLock();
            endProgram();
        },
        [&start](SessionOutput& panes) -> SessionOutput& { return start.outputFor(panes); });
    start.showConfigNotices(window.output());
    window.Form_Load();

    // Made only after the window exists; until then the blocked signals wait unread.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &window, &frmBot::mnuExit_Click);
    return QApplication::exec();
}
