#pragma once

// Which connection sits in which channel. Channel names match without regard to
// ASCII case and keep the spelling of whoever made the channel; a channel exists
// while it has members. Members are listed in the order they joined. Connections
// are known by their id only; the registry knows nothing of sockets.
#include <QByteArray>
#include <QHash>
#include <QList>

class ChannelRegistry {
public:
    // Moves the connection into the channel (leaving its old one) and returns the
    // channel's name as it is spelled on the server.
    QByteArray join(int connectionId, const QByteArray& channel);
    void leave(int connectionId);

    // Empty when the connection sits in no channel.
    QByteArray channelOf(int connectionId) const;
    QList<int> members(const QByteArray& channel) const;
    int channelCount() const { return int(m_channels.size()); }

private:
    struct Channel {
        QByteArray name;
        QList<int> members;
    };

    static QByteArray keyOf(const QByteArray& channel) { return channel.toLower(); }

    QHash<QByteArray, Channel> m_channels; // by keyOf(name)
    QHash<int, QByteArray> m_keyOfMember;
};
