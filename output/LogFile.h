#pragma once
// One account's log file: lines appended to a plain-text file of mode 0600 in a folder of
// mode 0700 (both created when missing, made private when found open). A line that would
// take the file past maxBytes first turns the file into NAME.1, replacing the one before,
// and starts a new one, so at most two files of at most maxBytes are kept. Nothing here
// waits for a reader (a FIFO or a link in the file's place is refused) or ends the
// program (with SIGXFSZ ignored, as the program has it, a file too big for the limits set
// on the process fails like a full disk): the first failure closes the log for good, and
// errorString() says why.
#include <QByteArrayView>
#include <QString>

class LogFile {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit LogFile(QString path, qint64 maxBytes = kMaxBytes);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the folder and opens the file for appending; false (and errorString())
    // when either cannot be done.
    bool open();
    // One line, '\n' included, cut to maxBytes if longer. False when it could not be
    // written whole: the log is then closed.
    bool append(QByteArrayView line);

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    bool openFile();
    bool rotate();
    bool fail(const QString& what);
    void closeFile();

    const QString m_path;
    const qint64 m_maxBytes;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};
