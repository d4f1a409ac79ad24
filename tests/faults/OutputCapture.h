#pragma once
// Catches everything the test process writes to standard output and standard
// error while it runs, at the descriptor level (so also what bypasses the
// toolkit), and every message that goes through the toolkit's message handler.
// When it finishes, the caught bytes are written on to the real streams, so that
// nothing is hidden from whoever runs the test, and handed to the caller to be
// searched. One capture at a time.
#include <QByteArray>
#include <QtMessageHandler>

class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    bool isActive() const { return m_file >= 0; }
    // Restores the streams and returns what was written to them, followed by the
    // text of every message handled meanwhile.
    QByteArray finish();

private:
    static void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    int m_file = -1;
    int m_savedOut = -1;
    int m_savedErr = -1;
    QtMessageHandler m_previousHandler = nullptr;
    QByteArray m_messages;
};
