/*
 * Draws every choice from one seeded mt19937, so the order of pick calls fixes the output.
 * realistic picks a kind from 0 to 99, giving 25% USER, 15% JOIN, 38% TALK, 19% INFO and 3% ERROR
 * lines, each filled with random names and text.
 */
#include "ServerTraffic.h"

#include <iterator>

int ServerTraffic::pick(int bound)
{
    return std::uniform_int_distribution<int>(0, bound - 1)(m_random);
}

QByteArray ServerTraffic::text(int length)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ   ,.!?'";
    QByteArray out(length, ' ');
    for (char& c : out)
        c = kLetters[pick(int(sizeof kLetters - 1))];
    return out;
}

QByteArray ServerTraffic::name()
{
    static constexpr const char* kNames[] = {"IdlerOne", "IdlerTwo", "Wanderer", "xX_Sniper_Xx", "Mira", "old.friend"};
    return kNames[pick(int(std::size(kNames)))];
}

QByteArray ServerTraffic::realistic()
{
    const int kind = pick(100);
    if (kind < 25)
        return "1001 USER " + name() + " 0010 [CHAT]\r\n";
    if (kind < 40)
        return "1002 JOIN " + name() + " 0010 [CHAT]\r\n";
    if (kind < 78)
        return "1005 TALK " + name() + " 0002 \"" + text(2 + pick(80)) + "\"\r\n";
    if (kind < 97)
        return "1018 INFO \"" + text(10 + pick(60)) + "\"\r\n";
    return "1019 ERROR \"" + text(10 + pick(40)) + "\"\r\n";
}
