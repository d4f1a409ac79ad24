#include "bots/ServerTextHandler.h"

#include "bots/ServerLine.h"

void ServerTextHandler::HandleServerText(QByteArrayView arrival)
{
    m_lines.append(arrival, [this](QByteArrayView piece) { HandleServerLine(piece); });
}

void ServerTextHandler::HandleServerLine(QByteArrayView piece)
{
    // The message is only copied for the one code that shows it.
    const double code = serverLineCode(piece);
    if (code == kServerErrorCode) {
        if (onServerError)
            onServerError(serverLineMessage(piece).toByteArray());
    } else if (code == kLoginConfirmedCode) {
        if (onLoginConfirmed)
            onLoginConfirmed();
    }
}

void ServerTextHandler::reset()
{
    m_lines.clear();
}
