#pragma once
// Deterministic channel traffic as a server of the chat protocol sends it: member
// lists, joins, talk and info lines, now and then an error report. The same seed
// gives the same lines, so benchmarks and floods are repeatable.
#include <QByteArray>

#include <random>

class ServerTraffic {
public:
    explicit ServerTraffic(quint32 seed) : m_random(seed) {}

    // One line, ended by CR LF.
    QByteArray realistic();
    QByteArray name();
    QByteArray text(int length);
    // A number from 0 to bound - 1.
    int pick(int bound);

private:
    std::mt19937 m_random;
};
