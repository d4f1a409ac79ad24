// The toolkit's floor for the start-up benchmark: the least a Qt 6 program with
// VeXaLoNe's outward shape can do. One window, one tray icon, one line sent over
// one socket to a loopback server; then it idles until it is ended.
// With --text the window also shows one line of text, which is what brings in the
// font machinery (fontconfig, FreeType, HarfBuzz) that any window with text pays.
// Usage: bench_floor [--text] ADDRESS PORT
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool withText = args.removeAll(QStringLiteral("--text")) > 0;
    if (args.size() != 3)
        return 2;

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(275, 264);
    if (withText)
        (new QLabel(QStringLiteral("Bot #1"), &window))->move(8, 8);
    window.show();

    QPixmap iconPixels(16, 16);
    iconPixels.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(iconPixels)};
    tray.show();

    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&socket] {
        socket.write("\x03\x04"
                     "floor\r\npassword\r\n");
    });
    socket.connectToHost(args[1], quint16(args[2].toUInt()));
    return QApplication::exec();
}
