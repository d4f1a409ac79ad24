#pragma once

// The values of an INI file, looked up by section and key without regard to ASCII case; the first
// occurrence of a key wins. Reading never fails: whatever cannot be read is simply absent, and so
// is a value that the read bound cuts (a cut password must not be sent).

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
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
    // A line that the bound cuts before its end is left out; the bound falling on a line's
    // end (just before its LF or CR LF) cuts nothing.
    static IniFile load(const QString& path);
    // As load(path), keeping only the listed keys, so that no file can push them out.
    static IniFile load(const QString& path, const QList<Key>& only);

    // Empty when the section or the key is missing.
    QByteArray value(QByteArrayView section, QByteArrayView key) const;
    // The entry that load() left out because the read bound cut its line, with its names as
    // the file spells them; only one that would have counted (the first of its key, and
    // one of the keys asked for).
    std::optional<Key> cutEntry() const { return m_cutEntry; }

private:
    using EntryKey = std::pair<QByteArray, QByteArray>; // lower-case section and key

    static EntryKey entryKey(QByteArrayView section, QByteArrayView key);
    static IniFile read(const QString& path, const QSet<EntryKey>* only);
    void add(QByteArrayView section, QByteArrayView key, QByteArrayView value, const QSet<EntryKey>* only);

    bool takes(const EntryKey& entry, const QSet<EntryKey>* only) const;

    QHash<EntryKey, QByteArray> m_entries;
    std::optional<Key> m_cutEntry;
};
