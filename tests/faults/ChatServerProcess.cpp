/*
 * Runs a chat server executable as a child process for tests, listening on a given address and the
 * bot port, with its accounts read from a file in a temporary folder. start() returns an empty
 * string once the server's standard output begins with "LISTENING ", or an error text. Each whole
 * line the server prints is counted, so tests can wait until a line has appeared a given number of
 * times, and command() writes lines to its standard input. Standard error is kept for error
 * messages, and stop(), also run by the destructor, ends the process.
 */
#include "ChatServerProcess.h"

#include "bots/BotSession.h"

#include <QFile>
#include <QTest>

ChatServerProcess::ChatServerProcess(QString executable, QObject* parent)
    : QObject(parent)
    , m_executable(std::move(executable))
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ChatServerProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
}

ChatServerProcess::~ChatServerProcess()
{
    stop();
}

QString ChatServerProcess::start(const QString& address, const QList<Account>& accounts,
                                 const QStringList& extraArguments)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    // Passwords reach the server through a file only readable by us, never the
    // command line.
    const QString accountsPath = m_dir.filePath(QStringLiteral("accounts"));
    QFile file(accountsPath);
    // Owner-only read and write keep the passwords from other users.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("cannot write the accounts file");
    for (const Account& account : accounts)
        file.write(account.name + ' ' + account.password + '\n');
    file.close();
    m_process.start(m_executable,
                    QStringList{QStringLiteral("--listen"), address, QStringLiteral("--port"),
                                QString::number(BotSession::kServerPort), QStringLiteral("--accounts"), accountsPath,
                                QStringLiteral("--no-quota"), QStringLiteral("--stdin-commands")} +
                        extraArguments);
    if (!m_process.waitForStarted(kWaitMs))
        return QStringLiteral("chatserver did not start: ") + m_process.errorString();
    // The wait also ends when the process stops running, so a server that exits at once does not
    // cost the whole kWaitMs; the check after it tells the two apart.
    const bool listening = QTest::qWaitFor(
        [this] { return m_stdout.startsWith("LISTENING ") || m_process.state() != QProcess::Running; }, kWaitMs);
    if (!listening || !m_stdout.startsWith("LISTENING "))
        return QStringLiteral("chatserver does not listen: ") + QString::fromLocal8Bit(m_stderr);
    return QString();
}

void ChatServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The process gets kWaitMs to end after terminate() before it is killed.
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    // Output left after the exit is read, so the counts include the last lines.
    readOutput();
    m_stderr += m_process.readAllStandardError();
}

void ChatServerProcess::command(const QByteArray& line)
{
    m_process.write(line + '\n');
}

bool ChatServerProcess::waitForCount(const QByteArray& line, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return this->count(line) >= count; }, timeoutMs);
}

void ChatServerProcess::readOutput()
{
    m_stdout += m_process.readAllStandardOutput();
    // m_counted is the offset of the first byte not yet counted. With "A\nB" buffered, A is
    // counted and m_counted becomes 2; B stays until its newline arrives.
    for (qsizetype end; (end = m_stdout.indexOf('\n', m_counted)) >= 0; m_counted = end + 1)
        ++m_lineCounts[m_stdout.mid(m_counted, end - m_counted)];
}
