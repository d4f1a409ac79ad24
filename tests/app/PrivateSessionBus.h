#pragma once
// A session bus of a test's own: a dbus-daemon that listens in a private folder and
// starts no service by itself (no service folders), so that a Secret Service is on it only
// when the test puts one there. The test process reaches it through connection().
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class PrivateSessionBus {
public:
    static constexpr int kWaitMs = 10000;

    PrivateSessionBus()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        const QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=" +
                                QFile::encodeName(m_dir.path()) +
                                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                "<allow own=\"*\"/></policy></busconfig>\n";
        if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            error = QStringLiteral("cannot write the bus's configuration in %1").arg(m_dir.path());
            return;
        }
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                       QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(kWaitMs)) {
            error = QStringLiteral("cannot start dbus-daemon: ") + m_daemon.errorString();
            return;
        }
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kWaitMs)) {}
        address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
        if (address.isEmpty()) {
            error = QStringLiteral("dbus-daemon gave no address: ") +
                    QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return;
        }
        m_connection = QDBusConnection::connectToBus(address, m_name);
        if (!m_connection.isConnected())
            error = QStringLiteral("cannot connect to the private bus: ") + m_connection.lastError().message();
    }
    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.terminate();
        m_daemon.waitForFinished(kWaitMs);
    }
    QDBusConnection& connection() { return m_connection; }
    bool hasOwner(const QString& name) { return m_connection.interface()->isServiceRegistered(name).value(); }

    QString address;
    QString error; // empty once the bus runs and the test is connected to it

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    const QString m_name = QStringLiteral("test-private-bus-%1").arg(quintptr(this));
    QDBusConnection m_connection{QString()};
};
