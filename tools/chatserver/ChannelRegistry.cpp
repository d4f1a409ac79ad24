/*
 * Keeps two maps in step: channels by lower-cased name, each with its members in join order, and
 * each connection's channel key. A connection therefore sits in at most one channel, and a channel
 * is erased when its last member leaves.
 */
#include "ChannelRegistry.h"

QByteArray ChannelRegistry::join(int connectionId, const QByteArray& channel)
{
    leave(connectionId);
    const QByteArray key = keyOf(channel);
    Channel& entry = m_channels[key];
    // Only the first member sets the spelling, so after "Chat" is created, a join to "CHAT"
    // returns "Chat".
    if (entry.members.isEmpty())
        entry.name = channel;
    entry.members.append(connectionId);
    m_keyOfMember.insert(connectionId, key);
    return entry.name;
}

void ChannelRegistry::leave(int connectionId)
{
    const auto member = m_keyOfMember.find(connectionId);
    if (member == m_keyOfMember.end())
        return;
    const auto channel = m_channels.find(member.value());
    m_keyOfMember.erase(member);
    if (channel == m_channels.end())
        return;
    channel->members.removeOne(connectionId);
    if (channel->members.isEmpty())
        m_channels.erase(channel);
}

QByteArray ChannelRegistry::channelOf(int connectionId) const
{
    const auto member = m_keyOfMember.constFind(connectionId);
    if (member == m_keyOfMember.constEnd())
        return {};
    return m_channels.value(member.value()).name;
}

QList<int> ChannelRegistry::members(const QByteArray& channel) const
{
    return m_channels.value(keyOf(channel)).members;
}
