// VeXaLoNe: keeps two chat accounts logged in, unattended. Its one input is
// Config.ini beside the executable.
#include "app/FontSubstitutes.h"
#include "app/frmBot.h"
#include "config/LoadSettings.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The window hides to the tray; the program ends only by closing it or Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutes();
    frmBot window(configIniPath(QCoreApplication::applicationDirPath()));
    window.Form_Load();
    return QApplication::exec();
}
