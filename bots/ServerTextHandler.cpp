#include "bots/ServerTextHandler.h"

#include "bots/ServerLine.h"

#include <algorithm>

void ServerTextHandler::HandleServerText(QByteArrayView arrival)
{
    m_lines.append(arrival, [this](QByteArrayView piece) { HandleServerLine(piece); });
}

void ServerTextHandler::HandleServerLine(QByteArrayView piece)
{
    keepLastLine(piece);
    // The message is only copied for the one code that shows it.
    const double code = serverLineCode(piece);
    if (code == kServerErrorCode) {
        if (onServerError) {
            // Masked as a whole line: the message leaves out the line's last byte and all
            // before the first quote, either of which can cut a password short of the mask.
            if (passwordMask.isEmpty())
                onServerError(serverLineMessage(piece).toByteArray());
            else
                onServerError(serverLineMessage(passwordMask.apply(piece)).toByteArray());
        }
    } else if (code == kLoginConfirmedCode) {
        if (onLoginConfirmed)
            onLoginConfirmed();
    }
}

void ServerTextHandler::reset()
{
    m_lines.clear();
    m_lastLineSize = 0;
}

void ServerTextHandler::keepLastLine(QByteArrayView piece)
{
    if (piece.startsWith('\n'))
        piece = piece.sliced(1);
    if (piece.isEmpty())
        return;
    m_lastLineSize = std::min(piece.size(), kMaxLastLineBytes);
    std::copy_n(piece.data(), m_lastLineSize, m_lastLine.data());
}
