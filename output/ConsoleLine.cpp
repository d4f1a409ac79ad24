#include "output/ConsoleLine.h"

#include "bots/ChatColour.h"

namespace {
// The SGR sequence that starts a pane colour on a terminal; empty for the terminal's own.
QByteArrayView ansiStart(qint32 colour)
{
    switch (colour) {
    case ChatColour::kRed:
        return "\x1b[31m";
    case ChatColour::kGreen:
        return "\x1b[32m";
    case ChatColour::kTeal:
        return "\x1b[36m";
    case ChatColour::kCyan:
        return "\x1b[96m";
    default:
        return {};
    }
}
constexpr QByteArrayView kAnsiReset("\x1b[0m");
} // namespace

QByteArray consoleLine(const QTime& time, QByteArrayView tag, std::initializer_list<ConsolePiece> pieces, bool colour)
{
    // Digits of the C locale whatever the user's, as the panes' timestamps have them.
    QByteArray line = QString::asprintf("%02d:%02d:%02d ", time.hour(), time.minute(), time.second()).toLatin1();
    line += tag;
    line += ' ';
    for (const ConsolePiece& piece : pieces) {
        const QByteArray text = piece.text.toUtf8();
        const QByteArrayView start = colour ? ansiStart(piece.colour) : QByteArrayView();
        if (start.isEmpty() || text.isEmpty()) {
            line += text;
            continue;
        }
        line += start;
        line += text;
        line += kAnsiReset;
    }
    line += '\n';
    return line;
}

bool consoleWantsColour(bool stdoutIsTerminal, const QByteArray& noColorValue, const QByteArray& termValue)
{
    return stdoutIsTerminal && noColorValue.isEmpty() && termValue != "dumb";
}
