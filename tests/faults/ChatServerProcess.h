#pragma once
// The chatserver executable as a child process: its accounts in a private file,
// its event log on standard output counted line by line as it arrives, control
// commands written to its standard input. Keeping the server out of the test
// process keeps its bookkeeping out of the test's descriptor and memory figures.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class ChatServerProcess : public QObject {
    Q_OBJECT
public:
    struct Account {
        QByteArray name;
        QByteArray password;
    };
    static constexpr int kWaitMs = 5000;

    explicit ChatServerProcess(QString executable, QObject* parent = nullptr);
    ~ChatServerProcess() override;

    // Starts the server on address, port 6112, with --stdin-commands; returns once
    // it listens. Empty on success, else what went wrong.
    QString start(const QString& address, const QList<Account>& accounts, const QStringList& extraArguments = {});
    // Ends it with SIGTERM (it closes every client and exits), bounded.
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    void command(const QByteArray& line);
    // How many log lines so far were exactly line.
    int count(const QByteArray& line) const { return m_lineCounts.value(line); }
    bool waitForCount(const QByteArray& line, int count, int timeoutMs = kWaitMs);

    // Everything it wrote, for searching.
    QByteArray standardOutput() const { return m_stdout; }
    QByteArray standardError() const { return m_stderr; }

private:
    void readOutput();

    const QString m_executable;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    qsizetype m_counted = 0;
    QHash<QByteArray, int> m_lineCounts;
};
