// The window's floor for the start-up benchmark: VeXaLoNe's own window, built by the
// program's own code (the same widgets, layout, fonts, background picture and tray icon,
// shown by the same start-up sequence), with no configuration, so that both sessions
// stay down; and beside it one socket that sends one login to a loopback server, as one
// account's session would, with none of the session's logic. It connects where the
// program's sessions do, just before the window is shown. Then it idles until it is ended.
// Usage: bench_floor_window ADDRESS PORT
#include "window/FontSubstitutes.h"
#include "window/frmBot.h"

#include <QApplication>
#include <QTcpSocket>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    installFontSubstitutes();
    frmBot window{QString()};

    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&socket] {
        socket.write("\x03\x04"
                     "floor\r\npassword\r\n");
    });
    socket.connectToHost(args[1], quint16(args[2].toUInt()));
    window.Form_Load();
    return QApplication::exec();
}
