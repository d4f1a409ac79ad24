#include "IniFile.h"

#include "IniParser.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kReadChunkBytes = 64 * 1024;

// The type is checked on the opened descriptor, not on the name, and the open does not wait
// for a writer, so a FIFO or device put in the file's place can neither stall nor feed us.
bool openRegularFile(const QString& path, QFile& file)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Called with the file read up to the bound: whether more follows that is not just the end
// of the line read last (its LF, or CR LF, or a last CR).
bool cutsALine(QFile& device)
{
    char next[2] = {};
    const qint64 count = device.read(next, sizeof next);
    if (count <= 0)
        return false;
    const bool lineEnd = next[0] == '\n' || (next[0] == '\r' && (count == 1 || next[1] == '\n'));
    return !lineEnd;
}

} // namespace

IniFile IniFile::parse(QByteArrayView bytes)
{
    IniFile file;
    IniParser parser([&file](QByteArrayView section, QByteArrayView key, QByteArrayView value) {
        file.add(section, key, value, nullptr);
    });
    parser.feed(bytes);
    parser.finish();
    return file;
}

IniFile IniFile::load(const QString& path)
{
    return read(path, nullptr);
}

IniFile IniFile::load(const QString& path, const QList<Key>& only)
{
    QSet<EntryKey> wanted;
    for (const Key& key : only)
        wanted.insert(entryKey(key.section, key.name));
    return read(path, &wanted);
}

QByteArray IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    return m_entries.value(entryKey(section, key));
}

IniFile::EntryKey IniFile::entryKey(QByteArrayView section, QByteArrayView key)
{
    // QByteArray::toLower() changes ASCII letters only, which is the matching wanted.
    return {section.toByteArray().toLower(), key.toByteArray().toLower()};
}

IniFile IniFile::read(const QString& path, const QSet<EntryKey>* only)
{
    IniFile file;
    QFile device;
    if (!openRegularFile(path, device))
        return file;
    IniParser parser(
        [&](QByteArrayView section, QByteArrayView key, QByteArrayView value) { file.add(section, key, value, only); });
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    qint64 left = kMaxFileBytes;
    while (left > 0) {
        const qint64 count = device.read(chunk.data(), std::min(left, kReadChunkBytes));
        if (count <= 0) // end of file, or a read error: keep what was read so far
            break;
        parser.feed(QByteArrayView(chunk.constData(), qsizetype(count)));
        left -= count;
    }
    if (left == 0 && cutsALine(device)) {
        QByteArray section, key;
        if (parser.finishCut(&section, &key) && file.takes(entryKey(section, key), only))
            file.m_cutEntry = Key{section, key};
    } else {
        parser.finish();
    }
    return file;
}

bool IniFile::takes(const EntryKey& entry, const QSet<EntryKey>* only) const
{
    return m_entries.size() < kMaxEntries && (!only || only->contains(entry)) && !m_entries.contains(entry);
}

void IniFile::add(QByteArrayView section, QByteArrayView key, QByteArrayView value, const QSet<EntryKey>* only)
{
    EntryKey entry = entryKey(section, key);
    if (takes(entry, only))
        m_entries.insert(std::move(entry), value.toByteArray());
}
