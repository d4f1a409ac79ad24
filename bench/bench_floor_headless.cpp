// The toolkit's floor for the headless start-up benchmark: the least a Qt 6 program without
// a window can do for VeXaLoNe's job. A QCoreApplication and one QTcpSocket that sends one
// login to a loopback server; then it idles until it is ended. Built twice: linking QtCore
// and QtNetwork only (the floor), and also linking QtGui and QtWidgets without using them
// (BENCH_LINK_WIDGETS), which shows what merely loading those libraries costs a program
// that, like vexalone, is one executable for both modes.
// Usage: bench_floor_headless ADDRESS PORT
#include <QCoreApplication>
#include <QTcpSocket>

#ifdef BENCH_LINK_WIDGETS
#include <QApplication>
#endif

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
#ifdef BENCH_LINK_WIDGETS
    // Referenced, so that the linker keeps the library; never called.
    volatile auto keepWidgets = &QApplication::exec;
    (void)keepWidgets;
#endif
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&socket] {
        socket.write("\x03\x04"
                     "floor\r\npassword\r\n");
    });
    socket.connectToHost(args[1], quint16(args[2].toUInt()));
    return QCoreApplication::exec();
}
