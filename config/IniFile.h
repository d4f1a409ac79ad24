#pragma once

// The values of an INI file, looked up by section and key without regard to ASCII case; the first
// occurrence of a key wins. Reading never fails: whatever cannot be read is simply absent.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

class IniFile {
public:
    struct Key {
        QByteArray section;
        QByteArray name;
    };

    // Bounds the memory that a file full of distinct keys can take; later keys are dropped.
    static constexpr qsizetype kMaxEntries = 4096;
    // Bounds the time a huge file takes: nothing past its first MiB is read.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    static IniFile parse(QByteArrayView bytes);
    // Reads the first kMaxFileBytes of a regular file, in chunks. A missing, unreadable or
    // non-regular file (directory, FIFO, device) reads as empty, and opening it never blocks.
    static IniFile load(const QString& path);
    // As load(path), keeping only the listed keys, so that no file can push them out.
    static IniFile load(const QString& path, const QList<Key>& only);

    // Empty when the section or the key is missing.
    QByteArray value(QByteArrayView section, QByteArrayView key) const;

private:
    using EntryKey = std::pair<QByteArray, QByteArray>; // lower-case section and key

    static EntryKey entryKey(QByteArrayView section, QByteArrayView key);
    static IniFile read(const QString& path, const QSet<EntryKey>* only);
    void add(QByteArrayView section, QByteArrayView key, QByteArrayView value, const QSet<EntryKey>* only);

    QHash<EntryKey, QByteArray> m_entries;
};
