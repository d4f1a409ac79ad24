#pragma once

// Small helpers that write the configuration tests' fixture files.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// Only the first MiB of Config.ini is read, as the README promises.
constexpr qint64 kReadBoundBytes = 1024 * 1024;

inline bool writeFile(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), bytes.size()) == bytes.size();
}

// Distinct bytes at every position, so that a cut at the wrong place shows.
inline QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes.append(char('A' + i % 26));
    return bytes;
}

// A string literal's bytes, NULs included.
template <size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}
