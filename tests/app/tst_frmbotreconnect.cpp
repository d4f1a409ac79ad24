// The window's reconnecting as the user sees it: against a server that takes each login and
// closes before confirming it, the watchdog's attempts come further and further apart,
// and Connect from the File menu starts again from the short wait. Runs on the offscreen
// platform against loopback servers; the watchdog's checks come by hand, one Interval
// apart on the session's own clock.
#include "LoopbackPeer.h"
#include "bots/BotSession.h"
#include "platform/Socket.h"
#include "window/frmBot.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWaitMs = 5000;

// Takes each connection, reads the login's first bytes and closes: work for nothing, as a
// server that is overloaded or rejects the client does.
class ClosingServer : public QObject {
public:
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_accepted;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    int accepted() const { return m_accepted; }

private:
    QTcpServer m_server;
    int m_accepted = 0;
};

QAction* fileMenuAction(frmBot& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu() && menu->text() == QStringLiteral("&File"))
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}
} // namespace

class TestFrmBotReconnect : public QObject {
    Q_OBJECT
private slots:
    void connectFromTheFileMenuRestartsTheShortWait()
    {
        ClosingServer server;
        QVERIFY(server.listen());
        LoopbackPeer other; // bot 2's, which only listens
        QVERIFY(other.listen(QStringLiteral("127.0.0.1"), 0));
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Config.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Bot1]\nUsername=alpha\nPassword=pw-alpha\nServer=127.0.0.1:" + QByteArray::number(server.port()) +
                  "\nHome=Lounge\nInterval=1000\n[Bot2]\nUsername=beta\nPassword=pw-beta\nServer=127.0.0.1:" +
                  QByteArray::number(other.port()) + "\nHome=Lounge\nInterval=60000\n");
        ini.close();

        frmBot window(ini.fileName(), [] {});
        BotSession& bot1 = window.session(kBot1);
        // The session's clock: the watchdog's own ticks in real time come at a moment of it
        // that a check below has just judged, so they change nothing.
        qint64 nowMs = 0;
        bot1.setClock([&nowMs] { return nowMs; });
        QList<qint64> attemptsMs;
        // An attempt started now is followed until the server has closed it and the session
        // has seen the close.
        const auto followAttempt = [&]() -> bool {
            if (bot1.socket().State() == Socket::kClosed)
                return true;
            attemptsMs << nowMs;
            const int accepted = int(attemptsMs.size());
            return QTest::qWaitFor(
                [&] { return server.accepted() == accepted && bot1.socket().State() == Socket::kClosed; }, kWaitMs);
        };
        const auto checksUntil = [&](qint64 endMs) -> bool {
            while (nowMs + 1000 <= endMs) {
                nowMs += 1000;
                bot1.tmrRecon_Timer();
                if (!followAttempt())
                    return false;
            }
            return true;
        };

        window.Form_Load();
        QVERIFY(followAttempt());
        QVERIFY(checksUntil(9000));
        // The first close is tried again at once; then each wait is twice the one before,
        // from Interval.
        QCOMPARE(attemptsMs, (QList<qint64>{0, 1000, 2000, 4000, 8000}));

        nowMs = 9500;
        QAction* connectBot1 = fileMenuAction(window, QStringLiteral("Connect Bot &1"));
        QVERIFY(connectBot1);
        connectBot1->trigger();
        QVERIFY(followAttempt());
        // The watchdog counts its Interval again from the user's attempt.
        QVERIFY(checksUntil(14500));
        QCOMPARE(attemptsMs, (QList<qint64>{0, 1000, 2000, 4000, 8000, 9500, 10500, 11500, 13500}));
    }
};

QTEST_MAIN(TestFrmBotReconnect)
#include "tst_frmbotreconnect.moc"
