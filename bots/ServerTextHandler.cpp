#include "bots/ServerTextHandler.h"

#include "bots/ServerLine.h"

#include <algorithm>
#include <utility>

void ServerTextHandler::HandleServerText(QByteArrayView arrival)
{
    m_lines.append(arrival, [this](QByteArrayView piece) { HandleServerLine(piece); });
    notePendingPrompt();
}

void ServerTextHandler::notePendingPrompt()
{
    // A prompt has no line end: it is seen while the server waits for the answer, at the
    // start of the held-back rest, which is looked at once per arrival and only at its start.
    if (m_loginJudged || m_pendingPromptNoted)
        return;
    const QByteArrayView rest = m_lines.pending();
    if (rest.isEmpty())
        return;
    // Set first: a refusal's handler may reset() everything.
    m_pendingPromptNoted = true;
    if (!notePrompt(rest))
        m_pendingPromptNoted = false;
}

void ServerTextHandler::HandleServerLine(QByteArrayView piece)
{
    keepLastLine(piece);
    // The first line handed out after a held-back rest is that rest, ended: a prompt at its
    // start has been noted already.
    if (!m_loginJudged && !std::exchange(m_pendingPromptNoted, false) && notePrompt(piece))
        return;
    // The message is only copied for the one code that shows it. A confirmation's code
    // reads as 2010, so the exact test is made for those lines only.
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
    } else if (code == kLoginConfirmedCode && isLoginConfirmation(piece)) {
        m_loginJudged = true;
        if (onLoginConfirmed)
            onLoginConfirmed();
    }
}

bool ServerTextHandler::notePrompt(QByteArrayView line)
{
    if (line.startsWith('\n'))
        line = line.sliced(1);
    // Nearly every line starts with a digit: its first byte tells.
    if (line.isEmpty() || (line.front() != kPasswordPrompt[0] && line.front() != kNamePrompt[0]))
        return false;
    if (line.startsWith(kPasswordPrompt)) {
        m_passwordPrompted = true;
        return true;
    }
    if (!line.startsWith(kNamePrompt))
        return false;
    if (!m_passwordPrompted && !m_namePrompted) {
        m_namePrompted = true;
        return true;
    }
    m_loginJudged = true;
    if (onLoginRefused)
        onLoginRefused();
    return true;
}

void ServerTextHandler::reset()
{
    m_lines.clear();
    m_lastLineSize = 0;
    m_loginJudged = false;
    m_namePrompted = false;
    m_passwordPrompted = false;
    m_pendingPromptNoted = false;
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
