#pragma once

// The lines the server sends after login, each ended by CR LF, in the form of the
// real server: "<code> <EVENT> ...", texts between double quotes and not escaped.
// Names, channels and texts are bytes and go out as they came in.
#include <QByteArray>

namespace ChatLines {

inline constexpr char kNoUdpFlags[] = "0010";

QByteArray name(const QByteArray& account);                             // 2010 NAME
QByteArray channel(const QByteArray& channel);                          // 1007 CHANNEL
QByteArray user(const QByteArray& name);                                // 1001 USER
QByteArray join(const QByteArray& name);                                // 1002 JOIN
QByteArray leave(const QByteArray& name);                               // 1003 LEAVE
QByteArray whisperFrom(const QByteArray& name, const QByteArray& text); // 1004 WHISPER
QByteArray talk(const QByteArray& name, const QByteArray& text);        // 1005 TALK
QByteArray whisperTo(const QByteArray& name, const QByteArray& text);   // 1010 WHISPER
QByteArray info(const QByteArray& text);                                // 1018 INFO
QByteArray error(const QByteArray& text);                               // 1019 ERROR
QByteArray emote(const QByteArray& name, const QByteArray& text);       // 1023 EMOTE

} // namespace ChatLines
