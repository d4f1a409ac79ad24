#include "IniParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");

// CR counts as a blank so that CR LF line ends vanish with the trimming of names and values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

IniParser::IniParser(EntryHandler onEntry)
    : onEntry(std::move(onEntry))
{
}

void IniParser::feed(QByteArrayView bytes)
{
    if (!bomChecked) {
        // Hold back the first bytes until it is known whether they are a byte-order mark.
        while (!bytes.isEmpty() && bomProbe.size() < kUtf8Bom.size()) {
            bomProbe.append(bytes.front());
            bytes = bytes.sliced(1);
        }
        if (bomProbe.size() < kUtf8Bom.size() && kUtf8Bom.startsWith(bomProbe))
            return;
        bomChecked = true;
        if (bomProbe != kUtf8Bom)
            consume(bomProbe);
        bomProbe.clear();
    }
    consume(bytes);
}

void IniParser::finish()
{
    if (!bomChecked) {
        bomChecked = true;
        if (bomProbe != kUtf8Bom)
            consume(bomProbe);
        bomProbe.clear();
    }
    endLine();
}

void IniParser::consume(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (state == State::SkipLine) {
            const void* lineFeed = std::memchr(p, '\n', size_t(end - p));
            if (!lineFeed)
                return;
            p = static_cast<const char*>(lineFeed) + 1;
            endLine();
            continue;
        }
        const char c = *p++;
        if (c == '\n')
            endLine();
        else
            step(c);
    }
}

void IniParser::step(char c)
{
    switch (state) {
    case State::LineStart:
        if (isBlank(c))
            return;
        if (c == ';') {
            state = State::SkipLine;
        } else if (c == '[') {
            state = State::Section;
        } else if (c == '=') {
            // An empty key: the line holds no entry, and a later '=' belongs to the value.
            state = State::AfterEquals;
        } else {
            state = State::Key;
            appendName(c);
        }
        return;
    case State::Section:
        if (c == ']') {
            endLine();
            state = State::SkipLine; // whatever follows the bracket on its line
        } else {
            appendName(c);
        }
        return;
    case State::Key:
        if (c == '=')
            state = State::AfterEquals;
        else
            appendName(c);
        return;
    case State::AfterEquals:
        if (isBlank(c))
            return;
        state = State::Value;
        appendValue(c);
        return;
    case State::Value:
        appendValue(c);
        return;
    case State::SkipLine:
        return;
    }
}

void IniParser::appendName(char c)
{
    if (nameLength == 0 && isBlank(c))
        return;
    const qint64 pos = nameLength++;
    if (pos < kMaxNameBytes)
        name.append(c);
    if (!isBlank(c)) {
        if (pos < kMaxNameBytes)
            nameEnd = qsizetype(pos + 1);
        else
            nameTooLong = true;
    }
}

void IniParser::appendValue(char c)
{
    // One byte more than the cap is kept, for an opening quote that is removed later.
    const qint64 pos = valueLength++;
    if (pos <= kMaxValueBytes)
        value.append(c);
    if (!isBlank(c)) {
        valueEnd = pos + 1;
        valueLastNonBlank = c;
    }
}

void IniParser::endLine()
{
    switch (state) {
    case State::Section:
        // A header without its closing bracket still starts a section, so that the keys
        // below it cannot fall into the section before.
        section = name.first(nameEnd);
        inSection = !nameTooLong;
        break;
    case State::AfterEquals:
    case State::Value:
        emitEntry();
        break;
    case State::LineStart:
    case State::SkipLine:
    case State::Key: // a line without '=' holds no entry
        break;
    }
    state = State::LineStart;
    name.truncate(0);
    nameLength = 0;
    nameEnd = 0;
    nameTooLong = false;
    value.truncate(0);
    valueLength = 0;
    valueEnd = 0;
    valueLastNonBlank = 0;
}

void IniParser::emitEntry()
{
    if (!inSection || nameTooLong || nameEnd == 0)
        return;
    QByteArrayView text(value.constData(), qsizetype(std::min<qint64>(value.size(), valueEnd)));
    const bool quoted = valueEnd >= 2 && value.front() == '"' && valueLastNonBlank == '"';
    if (quoted)
        text = text.sliced(1, qsizetype(std::min<qint64>(valueEnd - 2, kMaxValueBytes)));
    else
        text = text.first(std::min(text.size(), kMaxValueBytes));
    // The value ends at its first NUL, as a C string read back from a buffer would.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    onEntry(section, QByteArrayView(name).first(nameEnd), text);
}
