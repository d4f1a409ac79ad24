// The chat side of ChatServer: channels, talk and the slash commands of a
// logged-in client.
#include "ChatServer.h"

#include "ChatLines.h"

namespace {

// Splits "word rest" at the first space; the rest starts after the spaces.
std::pair<QByteArray, QByteArray> splitWord(const QByteArray& text)
{
    qsizetype end = text.indexOf(' ');
    if (end < 0)
        return {text, {}};
    // Every blank after the first is skipped, so "w  bob hi" gives ("w", "bob hi"). Trailing
    // blanks give an empty rest, so "join " counts as having no argument.
    qsizetype rest = end;
    while (rest < text.size() && text.at(rest) == ' ')
        ++rest;
    return {text.left(end), text.mid(rest)};
}

} // namespace

// Maps the channel's member ids to client objects and skips ids with no client or whose client is
// not logged in. Callers therefore only ever address logged-in clients.
QList<ChatClient*> ChatServer::channelMembers(const QByteArray& channel) const
{
    QList<ChatClient*> members;
    for (int id : m_channels.members(channel)) {
        ChatClient* client = m_clients.value(id);
        if (client && client->isLoggedIn())
            members.append(client);
    }
    return members;
}

void ChatServer::enterChannel(ChatClient* client, const QByteArray& channel)
{
    const QByteArray name = client->account();
    const QByteArray current = m_channels.channelOf(client->id());
    // A rejoin means the client is already in a channel whose keyOf value equals that of the
    // requested name. It keeps the stored channel name and tells nobody else.
    const bool rejoin = !current.isEmpty() && keyOf(current) == keyOf(channel);
    // Leaving first sends the old channel's members a leave line before the client is added to the
    // new one.
    if (!rejoin)
        leaveChannel(client);
    // The name that join returns, not the one typed, is what is then sent to the client and
    // emitted.
    const QByteArray joined = rejoin ? current : m_channels.join(client->id(), channel);

    client->send(ChatLines::channel(joined));
    // The client's own user line comes right after the channel line, ahead of the other members.
    client->send(ChatLines::user(name));
    const QList<ChatClient*> members = channelMembers(joined);
    for (ChatClient* member : members) {
        if (member != client)
            client->send(ChatLines::user(member->account()));
    }
    // Only a real join announces the newcomer to the others. A rejoin only resends the member list
    // to the client itself.
    if (!rejoin) {
        for (ChatClient* member : members) {
            if (member != client)
                member->send(ChatLines::join(name));
        }
    }
    // channelJoined is emitted on a rejoin too, with the kept name.
    emit channelJoined(name, joined);
}

void ChatServer::leaveChannel(ChatClient* client)
{
    const QByteArray channel = m_channels.channelOf(client->id());
    if (channel.isEmpty())
        return;
    m_channels.leave(client->id());
    // The leaver is already out of the channel here, so only the remaining members get the leave
    // line.
    for (ChatClient* member : channelMembers(channel))
        member->send(ChatLines::leave(client->account()));
}

void ChatServer::talk(ChatClient* client, const QByteArray& text)
{
    const QByteArray channel = m_channels.channelOf(client->id());
    if (channel.isEmpty()) {
        client->send(ChatLines::error("You are not in a channel."));
        return;
    }
    // heard records whether anyone else got the line. A member alone gets "No one hears you.", yet
    // talkSent is still emitted.
    bool heard = false;
    for (ChatClient* member : channelMembers(channel)) {
        if (member == client)
            continue;
        member->send(ChatLines::talk(client->account(), text));
        heard = true;
    }
    if (!heard)
        client->send(ChatLines::info("No one hears you."));
    emit talkSent(client->account(), text);
}

void ChatServer::emote(ChatClient* client, const QByteArray& text)
{
    const QByteArray line = ChatLines::emote(client->account(), text);
    const QByteArray channel = m_channels.channelOf(client->id());
    // Outside a channel the emote is echoed only to its sender. Inside one, every member gets it,
    // the sender included.
    if (channel.isEmpty()) {
        client->send(line);
    } else {
        for (ChatClient* member : channelMembers(channel))
            member->send(line);
    }
    emit emoteSent(client->account(), text);
}

void ChatServer::whisper(ChatClient* client, const QByteArray& arguments)
{
    const auto [target, text] = splitWord(arguments);
    // Both a target and a text are needed, so "/w bob" alone gets the usage line.
    if (target.isEmpty() || text.isEmpty()) {
        client->send(ChatLines::info("usage: /whisper <username> <message>"));
        return;
    }
    ChatClient* receiver = findLoggedIn(target);
    if (!receiver) {
        client->send(ChatLines::error("That user is not logged on."));
        return;
    }
    receiver->send(ChatLines::whisperFrom(client->account(), text));
    // The sender's echo names receiver->account() rather than the target as typed.
    client->send(ChatLines::whisperTo(receiver->account(), text));
}

void ChatServer::handleCommand(ChatClient* client, const QByteArray& line)
{
    // mid(1) drops the leading slash before splitting. Only the command word is lowercased, so
    // "/JOIN Lobby" works and the arguments keep their case.
    const auto [word, arguments] = splitWord(line.mid(1));
    const QByteArray command = word.toLower();
    if (command == "join" || command == "j") {
        if (arguments.isEmpty())
            client->send(ChatLines::info("usage: /join <channel>"));
        else
            enterChannel(client, arguments);
    } else if (command == "me" || command == "emote") {
        if (arguments.isEmpty())
            client->send(ChatLines::info("usage: /me <message>"));
        else
            emote(client, arguments);
    } else if (command == "msg" || command == "whisper" || command == "w" || command == "m") {
        whisper(client, arguments);
    } else if (command == "help" || command == "?" || command == "h") {
        sendHelp(client);
    } else {
        client->send(ChatLines::error("That is not a valid command. Type /help or /? for more info."));
    }
}

void ChatServer::sendWelcome(ChatClient* client)
{
    const int users = int(m_loggedIn.size());
    client->send(ChatLines::info("Welcome to " + m_serverName + '.'));
    client->send(ChatLines::info("There are currently " + QByteArray::number(users) + " user(s) online, in " +
                                 QByteArray::number(m_channels.channelCount()) + " channel(s)."));
    client->send(ChatLines::info("Type /help or /? for the list of commands."));
    client->send(ChatLines::error("Hello " + client->account() + ", welcome to " + m_serverName + '!'));
}

void ChatServer::sendHelp(ChatClient* client)
{
    client->send(ChatLines::info("Chat commands:"));
    client->send(ChatLines::info("/join <channel> (/j): moves you to a channel"));
    client->send(ChatLines::info("/me <message> (/emote): shows an emote to your channel"));
    client->send(ChatLines::info("/msg <username> <message> (/whisper, /w, /m): whispers to a user"));
    client->send(ChatLines::info("/help (/?, /h): this list"));
}
