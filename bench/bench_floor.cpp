// The toolkit's least window, for reference in the start-up benchmark: the least a Qt 6
// program with VeXaLoNe's outward shape can do. One empty window, one tray icon, one
// line sent over one socket to a loopback server; then it idles until it is ended.
// Beside bench_floor_window it shows what the window's own widgets cost.
// Usage: bench_floor ADDRESS PORT
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(275, 264);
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
