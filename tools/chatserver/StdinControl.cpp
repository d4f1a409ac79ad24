/*
 * Reads control commands from standard input without blocking the event loop. A socket notifier
 * fires readInput, which reads what is available, cuts it into lines with a ClientLineBuffer and
 * passes each trimmed line to execute. execute takes the first word as the command and calls the
 * matching ChatServer method. It returns false for anything it does not recognise, so readInput
 * can log it.
 */
#include "StdinControl.h"

#include "ChatServer.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>

StdinControl::StdinControl(ChatServer& server, Log log, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_log(std::move(log))
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinControl::readInput);
}

void StdinControl::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // After EAGAIN or EINTR, reading resumes at the next notification. End of input or any other
    // error disables the notifier so it stops firing.
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        m_notifier->setEnabled(false);
        return;
    }
    for (const QByteArray& line : m_lines.feed(QByteArray(buffer, int(count)))) {
        // The logged line is the untrimmed one.
        if (!execute(line.trimmed()))
            m_log("COMMAND-ERROR " + line);
    }
}

bool StdinControl::execute(const QByteArray& line)
{
    const qsizetype blank = line.indexOf(' ');
    const QByteArray command = blank < 0 ? line : line.left(blank);
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
    // words is only used by send and split. An empty argument splits into one empty word.
    const QByteArrayList words = argument.split(' ');

    // A close, reset or send that matches no connection is not an error: the
    // client may just have gone.
    if (command == "close" && !argument.isEmpty()) {
        m_server.closeClient(argument);
        return true;
    }
    if (command == "reset" && !argument.isEmpty()) {
        m_server.resetClient(argument);
        return true;
    }
    if (command == "admin-close" && !argument.isEmpty()) {
        m_server.adminCloseClient(argument);
        return true;
    }
    if (command == "shutdown") {
        bool ok = true;
        // With no argument the delay is kShutdownNoticeMs. A non-numeric or negative delay is
        // rejected.
        const int delayMs = argument.isEmpty() ? ChatServer::kShutdownNoticeMs : argument.toInt(&ok);
        if (!ok || delayMs < 0)
            return false;
        m_server.shutDown(delayMs);
        return true;
    }
    if (command == "stop-accepting" && argument.isEmpty()) {
        m_server.stopAccepting();
        m_log("ACCEPTING off");
        return true;
    }
    if (command == "resume-accepting" && argument.isEmpty()) {
        const bool listening = m_server.resumeAccepting();
        m_log(listening ? "ACCEPTING on" : "ACCEPTING off");
        return listening;
    }
    if (command == "send" && words.size() >= 2) {
        // The text is everything after the first word and one blank, so inner blanks survive:
        // "send bob a  b" sends "a  b" plus CR LF. "send bob" alone fails the size check.
        const QByteArray text = argument.mid(words.first().size() + 1);
        m_server.sendRaw(words.first(), text + "\r\n");
        return true;
    }
    if (command == "split" && !argument.isEmpty() && words.size() <= 2) {
        WriteSplit split;
        bool ok = true;
        if (words.size() == 2)
            split.pauseMs = words.at(1).toInt(&ok);
        if (!ok || split.pauseMs < 0)
            return false;
        if (words.first() == "off") {
            split.mode = WriteSplit::Mode::Off;
        } else if (words.first() == "byte") {
            split.mode = WriteSplit::Mode::EveryByte;
        } else {
            // Any first word other than off or byte is read as an offset of at least 1. For
            // example, "split 7 20" splits at offset 7 with a 20 ms pause.
            split.mode = WriteSplit::Mode::AtOffset;
            split.offset = words.first().toInt(&ok);
            if (!ok || split.offset < 1)
                return false;
        }
        m_server.setWriteSplit(split);
        return true;
    }
    if (command == "silent" && (argument == "on" || argument == "off")) {
        m_server.setSilent(argument == "on");
        return true;
    }
    return false;
}
