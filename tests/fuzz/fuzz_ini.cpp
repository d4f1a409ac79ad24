// Arbitrary bytes as a Config.ini. The streaming parser, fed whole, one byte at a time and in
// uneven pieces, must give exactly the entries of a line-at-a-time restatement of the file's
// rules; IniFile::parse and IniFile::load of the same bytes must give the first value of each
// key, whatever the case of the names asked for.
#include "FuzzCheck.h"

#include "config/IniFile.h"
#include "config/IniParser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Entry {
    std::string section, key, value;
    bool operator==(const Entry& other) const
    {
        return section == other.section && key == other.key && value == other.value;
    }
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The file's rules, one line at a time: a leading byte-order mark is dropped; lines end at LF;
// a line whose first non-blank byte is ';' is a comment; '[' opens a section header that ends
// at ']' or at the line's end; any other line is key '=' value, cut at the first '='. Blanks
// (space, tab, CR) around names and values go, then one pair of quotes around the value; the
// value is cut to 127 bytes and at its first NUL. Names over 255 bytes, and keys outside any
// section (or under a header whose name is too long), hold no entry.
std::vector<Entry> referenceEntries(std::string_view file)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (file.substr(0, kBom.size()) == kBom)
        file.remove_prefix(kBom.size());
    std::vector<Entry> entries;
    std::string section;
    bool inSection = false;
    while (!file.empty()) {
        const std::size_t lineFeed = file.find('\n');
        const std::string_view line = trimmed(file.substr(0, lineFeed));
        file.remove_prefix(lineFeed == std::string_view::npos ? file.size() : lineFeed + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::string_view name = trimmed(line.substr(1, line.find(']') - 1));
            inSection = name.size() <= std::size_t(IniParser::kMaxNameBytes);
            section = name;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !inSection)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty() || key.size() > std::size_t(IniParser::kMaxNameBytes))
            continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        value = value.substr(0, std::size_t(IniParser::kMaxValueBytes));
        value = value.substr(0, value.find('\0'));
        entries.push_back({section, std::string(key), std::string(value)});
    }
    return entries;
}

// Feeds the parser the file cut at the given piece lengths (the last piece takes the rest).
std::vector<Entry> parsedEntries(std::string_view file, const std::function<std::size_t()>& nextPieceBytes)
{
    std::vector<Entry> entries;
    IniParser parser([&entries](QByteArrayView section, QByteArrayView key, QByteArrayView value) {
        fuzzCheck(value.size() <= IniParser::kMaxValueBytes, "a value is at most 127 bytes");
        fuzzCheck(!value.contains('\0'), "a value holds no NUL");
        fuzzCheck(key.size() <= IniParser::kMaxNameBytes && !key.isEmpty(), "a key name is 1 to 255 bytes");
        fuzzCheck(section.size() <= IniParser::kMaxNameBytes, "a section name is at most 255 bytes");
        entries.push_back(
            {section.toByteArray().toStdString(), key.toByteArray().toStdString(), value.toByteArray().toStdString()});
    });
    while (!file.empty()) {
        const std::size_t pieceBytes = std::min(nextPieceBytes(), file.size());
        parser.feed(QByteArrayView(file.data(), qsizetype(pieceBytes)));
        file.remove_prefix(pieceBytes);
    }
    parser.finish();
    return entries;
}

std::string asciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

QByteArray asciiSwappedCase(const std::string& text)
{
    QByteArray swapped = QByteArray::fromStdString(text);
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return swapped;
}

using Lookup = std::map<std::pair<std::string, std::string>, std::string>;

// The first value of each key, names compared without ASCII case; only the first kMaxEntries
// distinct keys are kept.
Lookup firstValues(const std::vector<Entry>& entries)
{
    Lookup values;
    for (const Entry& entry : entries) {
        if (values.size() < std::size_t(IniFile::kMaxEntries))
            values.emplace(std::make_pair(asciiLower(entry.section), asciiLower(entry.key)), entry.value);
    }
    return values;
}

void checkLookup(const IniFile& file, const std::vector<Entry>& entries, const Lookup& expected)
{
    for (const Entry& entry : entries) {
        const auto found = expected.find({asciiLower(entry.section), asciiLower(entry.key)});
        const QByteArray value = found == expected.end() ? QByteArray() : QByteArray::fromStdString(found->second);
        fuzzCheck(file.value(QByteArray::fromStdString(entry.section), QByteArray::fromStdString(entry.key)) == value,
                  "a key gives its first value");
        fuzzCheck(file.value(asciiSwappedCase(entry.section), asciiSwappedCase(entry.key)) == value,
                  "names are matched without regard to ASCII case");
    }
}

QString scratchFilePath()
{
    return QDir::tempPath() + QStringLiteral("/fuzz_ini_%1.ini").arg(::getpid());
}

bool writeScratchFile(std::string_view bytes)
{
    std::FILE* file = std::fopen(QFile::encodeName(scratchFilePath()).constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::vector<Entry> expected = referenceEntries(file);

    fuzzCheck(parsedEntries(file, [&] { return file.size(); }) == expected, "whole file: the entries of the rules");
    fuzzCheck(parsedEntries(file, [] { return std::size_t(1); }) == expected, "byte by byte: the same entries");
    std::minstd_rand pieces(std::uint32_t(std::hash<std::string_view>()(file)));
    fuzzCheck(parsedEntries(file, [&] { return std::size_t(pieces() % 9); }) == expected,
              "uneven pieces, empty ones among them: the same entries");

    const Lookup values = firstValues(expected);
    checkLookup(IniFile::parse(QByteArrayView(file.data(), qsizetype(size))), expected, values);

    fuzzCheck(writeScratchFile(file), "the scratch file can be written");
    checkLookup(IniFile::load(scratchFilePath()), expected, values);
    if (!expected.empty()) {
        // Keys named up front are kept whatever else the file holds, and no other key is.
        const Entry& wanted = expected.back();
        const IniFile only = IniFile::load(
            scratchFilePath(), {{QByteArray::fromStdString(wanted.section), QByteArray::fromStdString(wanted.key)}});
        std::vector<Entry> wantedEntries;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(wantedEntries), [&](const Entry& entry) {
            return asciiLower(entry.section) == asciiLower(wanted.section) &&
                   asciiLower(entry.key) == asciiLower(wanted.key);
        });
        checkLookup(only, expected, firstValues(wantedEntries));
    }
    QFile::remove(scratchFilePath());
    return 0;
}
