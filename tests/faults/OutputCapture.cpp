/*
 * Points the standard output and error descriptors at an unlinked temporary file, and chains a
 * message handler that records each toolkit message into m_messages. finish() restores both
 * descriptors, copies the file's bytes to the real standard output, and returns them followed by
 * the messages. The globals let the static handler reach the active capture and stop a second one
 * from starting.
 */
#include "OutputCapture.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace {
OutputCapture* g_active = nullptr;
QByteArray* g_messages = nullptr;
QtMessageHandler g_previous = nullptr;

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    // The writes left the shared offset at the end, so reading starts again from the beginning.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    return bytes;
}
} // namespace

OutputCapture::OutputCapture()
{
    // A capture made while another is active stays inactive: m_file stays -1, and finish() returns
    // empty.
    if (g_active)
        return;
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/vex-output-XXXXXX";
    m_file = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_file < 0)
        return;
    ::unlink(name.constData());
    // Flushed before redirecting, so output buffered earlier goes to the real streams, not into
    // the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    m_savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ::dup2(m_file, STDOUT_FILENO);
    ::dup2(m_file, STDERR_FILENO);
    g_active = this;
    g_messages = &m_messages;
    m_previousHandler = qInstallMessageHandler(&OutputCapture::recordMessage);
    g_previous = m_previousHandler;
}

OutputCapture::~OutputCapture()
{
    finish();
}

void OutputCapture::recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_messages)
        g_messages->append(message.toUtf8() + '\n');
    if (g_previous)
        g_previous(type, context, message);
}

QByteArray OutputCapture::finish()
{
    if (m_file < 0)
        return QByteArray();
    qInstallMessageHandler(m_previousHandler);
    g_messages = nullptr;
    g_previous = nullptr;
    g_active = nullptr;
    // Flushed before restoring, so buffered stdio output still lands in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedErr);
    const QByteArray written = readAllFrom(m_file);
    ::close(m_file);
    m_file = m_savedOut = m_savedErr = -1;
    // Stderr's bytes are in the same file, so both streams are replayed to standard output.
    writeAll(STDOUT_FILENO, written);
    return written + m_messages;
}
