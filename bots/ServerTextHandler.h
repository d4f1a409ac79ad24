#pragma once
// Handles everything one connection's server sends: reassembles its lines across arrivals
// and reports the events the program acts on: server errors (1019), a confirmed login
// (2010 NAME) and a refused one (the name prompt asked again). Every other line is read and
// dropped, but the start of the last one is kept to tell the user why a login went
// unconfirmed.
#include "bots/LineBuffer.h"
#include "bots/PasswordMask.h"
#include "bots/ServerQuote.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>

class ServerTextHandler {
public:
    static constexpr double kServerErrorCode = 1019;
    // The code a login's confirmation reads as; only "2010 NAME" itself confirms.
    static constexpr double kLoginConfirmedCode = 2010;
    // The login dialogue's prompts, each at the start of a line and with no line end of its own.
    static constexpr char kNamePrompt[] = "Username: ";
    static constexpr char kPasswordPrompt[] = "Password: ";
    // One byte more than a quote shows, so that the quote sees the line runs on.
    static constexpr qsizetype kMaxLastLineBytes = kMaxQuotedBytes + 1;

    // The quoted text of a 1019 line, for ShowOnBothPanes.
    std::function<void(const QByteArray& message)> onServerError;
    // The passwords hidden in that text.
    PasswordMask passwordMask;
    // A 2010 NAME line: the server has accepted the login.
    std::function<void()> onLoginConfirmed;
    // Before any confirmation, the name prompt after the password prompt, or a second name
    // prompt: the server has refused the login and waits for another name. The name and the
    // password go out together at connect, so the first name prompt may come after both and
    // says nothing. Reported as soon as the prompt is whole, once per connection.
    std::function<void()> onLoginRefused;

    // One arrival from the socket. Complete lines are handled in order, each completely
    // before the next; an unfinished line waits for the arrival that ends it.
    void HandleServerText(QByteArrayView arrival);
    // One piece of the stream, as cut at CR LF (it may start with the LF of that CR LF).
    void HandleServerLine(QByteArrayView piece);
    // A new connection, or the end of one: a line begun on the old one is dropped, and the
    // last line is forgotten.
    void reset();

    // The first kMaxLastLineBytes bytes of the last complete, non-empty line since reset(),
    // without the LF the split leaves in front; empty when there was none. Only server bytes
    // pass through here. The bytes viewed change with the next line handled or reset().
    QByteArrayView lastLine() const { return QByteArrayView(m_lastLine.data(), m_lastLineSize); }

private:
    void keepLastLine(QByteArrayView piece);
    // Whether the line starts with a prompt; notes it, and reports a refusal. Only the first
    // bytes of the line are looked at.
    bool notePrompt(QByteArrayView line);
    void notePendingPrompt();

    LineBuffer m_lines;
    // A fixed buffer: a flood of lines costs no allocation for this.
    std::array<char, kMaxLastLineBytes> m_lastLine{};
    qsizetype m_lastLineSize = 0;
    // The login dialogue so far; prompts are looked for only until the login is judged.
    bool m_loginJudged = false;
    bool m_namePrompted = false;
    bool m_passwordPrompted = false;
    // The held-back rest starts with a prompt already noted: the line it becomes is not
    // noted again.
    bool m_pendingPromptNoted = false;
};
