/*
 * Builds the server's reply lines from plain bytes. An event line is its code and event word; a
 * user event then adds the name, the fixed flags field and, when given, a tag or a quoted text,
 * and every line ends with CR LF.
 */
#include "ChatLines.h"

namespace ChatLines {

namespace {

QByteArray quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

QByteArray line(const QByteArray& body)
{
    return body + "\r\n";
}

// For example, talk("bob", "hi") gives 1005 TALK bob 0010 "hi" followed by CR LF, and leave passes
// no rest, so its line ends after the flags.
QByteArray userEvent(const char* codeAndEvent, const QByteArray& name, const QByteArray& rest)
{
    QByteArray body = QByteArray(codeAndEvent) + ' ' + name + ' ' + kNoUdpFlags;
    if (!rest.isEmpty())
        body += ' ' + rest;
    return line(body);
}

} // namespace

QByteArray name(const QByteArray& account)
{
    return line("2010 NAME " + account);
}
QByteArray channel(const QByteArray& channel)
{
    return line("1007 CHANNEL " + quoted(channel));
}
QByteArray user(const QByteArray& name)
{
    return userEvent("1001 USER", name, "[CHAT]");
}
QByteArray join(const QByteArray& name)
{
    return userEvent("1002 JOIN", name, "[CHAT]");
}
QByteArray leave(const QByteArray& name)
{
    return userEvent("1003 LEAVE", name, {});
}
QByteArray whisperFrom(const QByteArray& name, const QByteArray& text)
{
    return userEvent("1004 WHISPER", name, quoted(text));
}
QByteArray talk(const QByteArray& name, const QByteArray& text)
{
    return userEvent("1005 TALK", name, quoted(text));
}
QByteArray whisperTo(const QByteArray& name, const QByteArray& text)
{
    return userEvent("1010 WHISPER", name, quoted(text));
}
QByteArray info(const QByteArray& text)
{
    return line("1018 INFO " + quoted(text));
}
QByteArray error(const QByteArray& text)
{
    return line("1019 ERROR " + quoted(text));
}
QByteArray emote(const QByteArray& name, const QByteArray& text)
{
    return userEvent("1023 EMOTE", name, quoted(text));
}

} // namespace ChatLines
