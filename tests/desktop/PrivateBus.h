#pragma once
// A session bus of the test's own (dbus-daemon with the session bus's policy and no
// service to activate), and the fake notification server on it (fake_notification_server.py run by
// the system's python3, which has python3-dbus), whose Notify calls it records. Never the
// machine's session bus.
#include <QByteArray>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class PrivateBus {
public:
    static constexpr int kWaitMs = 10000;

    PrivateBus()
    {
        if (!m_dir.isValid()) {
            error = "no temporary folder";
            return;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        const QByteArray text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            QFile::encodeName(m_dir.path()) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            error = "cannot write " + config.toLocal8Bit();
            return;
        }
        file.close();
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(kWaitMs)) {
            error = "dbus-daemon does not start (package dbus-daemon): " + m_daemon.errorString().toLocal8Bit();
            return;
        }
        if (!QTest::qWaitFor([this] { return m_daemon.canReadLine() || m_daemon.state() != QProcess::Running; },
                             kWaitMs) ||
            !m_daemon.canReadLine()) {
            error = "dbus-daemon printed no address: " + m_daemon.readAllStandardError();
            return;
        }
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        for (QProcess* process : {&m_server, &m_daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kWaitMs))
                    process->kill();
                process->waitForFinished(kWaitMs);
            }
        }
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // A connection of this process to the bus.
    QDBusConnection connection()
    {
        m_connected = true;
        return QDBusConnection::connectToBus(address, m_connectionName);
    }

    // Starts the fake server; empty when it owns the name, else why not.
    QByteArray startServer()
    {
        m_server.setProgram(QStringLiteral("/usr/bin/python3"));
        m_server.setArguments({QStringLiteral(FAKE_NOTIFICATION_SERVER), address});
        m_server.start();
        if (!m_server.waitForStarted(kWaitMs))
            return "cannot run /usr/bin/python3: " + m_server.errorString().toLocal8Bit();
        const bool ready = QTest::qWaitFor(
            [this] { return m_server.canReadLine() || m_server.state() != QProcess::Running; }, kWaitMs);
        const QByteArray line = ready ? m_server.readLine().trimmed() : QByteArray();
        if (line != "ready")
            return "the fake notification server did not start (python3-dbus, python3-gi?): " + line + ' ' +
                   m_server.readAllStandardError();
        return {};
    }
    void stopServer()
    {
        m_server.terminate();
        m_server.waitForFinished(kWaitMs);
    }

    // The Notify calls so far, oldest first.
    QList<QJsonObject> calls()
    {
        while (m_server.canReadLine())
            m_calls.append(QJsonDocument::fromJson(m_server.readLine()).object());
        return m_calls;
    }
    bool waitForCalls(int count, int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
    }

    QString address;
    QByteArray error;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_server;
    QList<QJsonObject> m_calls;
    bool m_connected = false;
    // A name of its own: a connection's name stays taken for a while after it is closed.
    const QString m_connectionName = QStringLiteral("vexalone-test-bus-%1").arg(quintptr(this), 0, 16);
};
