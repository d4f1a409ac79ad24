// chatserver: the local chat server that the tests and the demo talk to. It speaks
// the text chat protocol on TCP as a real server of it does (see ChatServer.h).
//
// Usage:
//   chatserver [--listen ADDR] [--port N] [--accounts FILE] [--name TEXT]
//              [--no-quota] [--login-timeout SECONDS] [--stdin-commands]
//
//   --listen ADDR      the one address to listen on (default 127.0.0.1). All of
//                      127.0.0.0/8 is loopback on Linux: give each test its own.
//   --port N           the port (default 6112); 0 takes a free one, which the
//                      LISTENING line tells.
//   --accounts FILE    the accounts, one per line: "name password". The password is
//                      the rest of the line after the first blank and may hold
//                      blanks; lines starting with '#' are comments. Passwords are
//                      never taken from the command line and never printed.
//   --name TEXT        the server's name in the welcome lines.
//   --no-quota         turns the flood quota (about 4 lines per 5 s) off.
//   --login-timeout S  closes a connection that is not logged in after S seconds
//                      (default 120; 0 never).
//   --stdin-commands   reads control commands from standard input, one per line:
//                        close NAME|*          plain close (FIN)
//                        reset NAME|*          reset (RST)
//                        admin-close NAME|*    "Connection closed by admin." then close
//                        shutdown [DELAY-MS]   shutdown notice, then after the delay
//                                              (default 3000) close all and exit
//                        stop-accepting        close the listening socket
//                        resume-accepting      listen again
//                        send NAME|* TEXT      send TEXT and CR LF to the client
//                        split off|byte|OFFSET [PAUSE-MS]   split writes
//                        silent on|off         new connections get no answer at all
//
// Log: one line per event on standard output, flushed at once. Fields are separated
// by one space; a NAME holds no blank; CHANNEL and TEXT run to the end of the line
// and are the client's bytes as received. No password ever appears.
//   LISTENING ADDR PORT
//   CONNECT ADDR:PORT
//   LOGIN NAME
//   LOGIN-FAILED NAME        wrong password, or the account is logged in already
//   LOGIN-FAILED             unknown account (what was typed is not shown)
//   JOIN NAME CHANNEL        also the default channel "Chat" at login
//   TALK NAME TEXT
//   EMOTE NAME TEXT
//   DISCONNECT NAME
//   DISCONNECT               a connection that never logged in
//   ACCEPTING on|off         after resume-accepting / stop-accepting
//   COMMAND-ERROR LINE       a standard-input command that was not understood
//   SHUTDOWN                 a shutdown has closed everything; the program exits 0
//   EXIT                     on SIGTERM or SIGINT; the program exits 0
// Errors go to standard error; the exit status is 1 when it cannot start.
#include "AccountsFile.h"
#include "ChatServer.h"
#include "StdinControl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalSockets[2] = {-1, -1};

void writeSignalByte(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop through a socket pair, as a handler may do
// next to nothing itself.
bool installQuitSignals(const std::function<void()>& quit, QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, quit] {
        char byte;
        [[maybe_unused]] const ssize_t count = ::read(g_signalSockets[1], &byte, 1);
        notifier->setEnabled(false);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void logLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logEvents(const ChatServer& server)
{
    QObject::connect(&server, &ChatServer::clientConnected,
                     [](int, const QString& peer) { logLine("CONNECT " + peer.toLatin1()); });
    QObject::connect(&server, &ChatServer::clientLoggedIn, [](const QByteArray& name) { logLine("LOGIN " + name); });
    QObject::connect(&server, &ChatServer::clientLoginFailed, [](const QByteArray& name) {
        logLine(name.isEmpty() ? QByteArray("LOGIN-FAILED") : "LOGIN-FAILED " + name);
    });
    QObject::connect(&server, &ChatServer::channelJoined, [](const QByteArray& name, const QByteArray& channel) {
        logLine("JOIN " + name + ' ' + channel);
    });
    QObject::connect(&server, &ChatServer::talkSent,
                     [](const QByteArray& name, const QByteArray& text) { logLine("TALK " + name + ' ' + text); });
    QObject::connect(&server, &ChatServer::emoteSent,
                     [](const QByteArray& name, const QByteArray& text) { logLine("EMOTE " + name + ' ' + text); });
    QObject::connect(&server, &ChatServer::clientDisconnected, [](int, const QByteArray& name) {
        logLine(name.isEmpty() ? QByteArray("DISCONNECT") : "DISCONNECT " + name);
    });
}

int fail(const QString& message)
{
    std::fprintf(stderr, "chatserver: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chatserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local chat server for the tests and the demo."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: a free one)."),
                                        QStringLiteral("N"), QString::number(ChatServer::kDefaultPort));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"), QStringLiteral("Accounts file: lines \"name password\"."), QStringLiteral("FILE"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The server's name."),
                                        QStringLiteral("TEXT"));
    const QCommandLineOption noQuotaOption(QStringLiteral("no-quota"), QStringLiteral("No flood quota."));
    const QCommandLineOption loginTimeoutOption(QStringLiteral("login-timeout"),
                                                QStringLiteral("Seconds to log in (0: no limit)."), QStringLiteral("S"),
                                                QStringLiteral("120"));
    const QCommandLineOption stdinOption(QStringLiteral("stdin-commands"),
                                         QStringLiteral("Read control commands from standard input."));
    parser.addOptions(
        {listenOption, portOption, accountsOption, nameOption, noQuotaOption, loginTimeoutOption, stdinOption});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument (passwords go into the --accounts file)"));

    const QHostAddress address(parser.value(listenOption));
    if (address.isNull())
        return fail(QStringLiteral("--listen needs an IP address"));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    bool timeoutOk = false;
    const int loginTimeoutS = parser.value(loginTimeoutOption).toInt(&timeoutOk);
    if (!timeoutOk || loginTimeoutS < 0 || loginTimeoutS > 24 * 3600)
        return fail(QStringLiteral("--login-timeout needs a number of seconds"));

    ChatServer server;
    if (parser.isSet(accountsOption)) {
        const AccountsFile accounts = AccountsFile::read(parser.value(accountsOption));
        for (const QString& error : accounts.errors)
            std::fprintf(stderr, "chatserver: accounts: %s\n", qPrintable(error));
        if (accounts.accounts.isEmpty() && !accounts.errors.isEmpty())
            return 1;
        for (const Account& account : accounts.accounts)
            server.addAccount(account.name, account.password);
    }
    if (parser.isSet(nameOption))
        server.setServerName(parser.value(nameOption).toUtf8());
    if (parser.isSet(noQuotaOption))
        server.setFloodLimits(FloodLimits::disabled());
    server.setLoginTimeoutMs(loginTimeoutS * 1000);
    logEvents(server);

    const auto quit = [&server] {
        logLine("EXIT");
        server.stopAccepting();
        server.closeAllClients();
        QCoreApplication::quit();
    };
    if (!installQuitSignals(quit, &app))
        return fail(QStringLiteral("cannot install the signal handlers"));
    QObject::connect(&server, &ChatServer::shutDownFinished, &app, [] {
        logLine("SHUTDOWN");
        QCoreApplication::quit();
    });

    if (!server.listen(address, quint16(port)))
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(address.toString())
                        .arg(port)
                        .arg(server.errorString()));
    logLine("LISTENING " + server.address().toString().toLatin1() + ' ' + QByteArray::number(server.port()));

    if (parser.isSet(stdinOption))
        new StdinControl(server, logLine, &app);

    return app.exec();
}
