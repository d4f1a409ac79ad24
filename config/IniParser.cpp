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

IniParser::IniParser(EntryHandler onEntry) : m_onEntry(std::move(onEntry))
{}

void IniParser::feed(QByteArrayView bytes)
{
    if (!m_bomChecked) {
        // Hold back the first bytes until it is known whether they are a byte-order mark.
        while (!bytes.isEmpty() && m_bomProbe.size() < kUtf8Bom.size()) {
            m_bomProbe.append(bytes.front());
            bytes = bytes.sliced(1);
        }
        if (m_bomProbe.size() < kUtf8Bom.size() && kUtf8Bom.startsWith(m_bomProbe))
            return;
        m_bomChecked = true;
        if (m_bomProbe != kUtf8Bom)
            consume(m_bomProbe);
        m_bomProbe.clear();
    }
    consume(bytes);
}

void IniParser::flushBomProbe()
{
    if (!m_bomChecked) {
        m_bomChecked = true;
        if (m_bomProbe != kUtf8Bom)
            consume(m_bomProbe);
        m_bomProbe.clear();
    }
}

void IniParser::finish()
{
    flushBomProbe();
    endLine();
}

bool IniParser::finishCut(QByteArray* section, QByteArray* key)
{
    flushBomProbe();
    const bool cutEntry = (m_state == State::AfterEquals || m_state == State::Value) && holdsEntry();
    if (cutEntry) {
        *section = m_section;
        *key = m_name.first(m_nameEnd);
    }
    dropLine();
    return cutEntry;
}

void IniParser::consume(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (m_state == State::SkipLine) {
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
    switch (m_state) {
    case State::LineStart:
        if (isBlank(c))
            return;
        if (c == ';') {
            m_state = State::SkipLine;
        } else if (c == '[') {
            m_state = State::Section;
        } else if (c == '=') {
            // An empty key: the line holds no entry, and a later '=' belongs to the value.
            m_state = State::AfterEquals;
        } else {
            m_state = State::Key;
            appendName(c);
        }
        return;
    case State::Section:
        if (c == ']') {
            endLine();
            m_state = State::SkipLine; // whatever follows the bracket on its line
        } else {
            appendName(c);
        }
        return;
    case State::Key:
        if (c == '=')
            m_state = State::AfterEquals;
        else
            appendName(c);
        return;
    case State::AfterEquals:
        if (isBlank(c))
            return;
        m_state = State::Value;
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
    if (m_nameLength == 0 && isBlank(c))
        return;
    const qint64 pos = m_nameLength++;
    if (pos < kMaxNameBytes)
        m_name.append(c);
    if (!isBlank(c)) {
        if (pos < kMaxNameBytes)
            m_nameEnd = qsizetype(pos + 1);
        else
            m_nameTooLong = true;
    }
}

void IniParser::appendValue(char c)
{
    // One byte more than the cap is kept, for an opening quote that is removed later.
    const qint64 pos = m_valueLength++;
    if (pos <= kMaxValueBytes)
        m_value.append(c);
    if (!isBlank(c)) {
        m_valueEnd = pos + 1;
        m_valueLastNonBlank = c;
    }
}

void IniParser::endLine()
{
    switch (m_state) {
    case State::Section:
        // A header without its closing bracket still starts a section, so that the keys
        // below it cannot fall into the section before.
        m_section = m_name.first(m_nameEnd);
        m_inSection = !m_nameTooLong;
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
    dropLine();
}

void IniParser::dropLine()
{
    m_state = State::LineStart;
    m_name.truncate(0);
    m_nameLength = 0;
    m_nameEnd = 0;
    m_nameTooLong = false;
    m_value.truncate(0);
    m_valueLength = 0;
    m_valueEnd = 0;
    m_valueLastNonBlank = 0;
}

bool IniParser::holdsEntry() const
{
    return m_inSection && !m_nameTooLong && m_nameEnd > 0;
}

void IniParser::emitEntry()
{
    if (!holdsEntry())
        return;
    QByteArrayView text(m_value.constData(), qsizetype(std::min<qint64>(m_value.size(), m_valueEnd)));
    const bool quoted = m_valueEnd >= 2 && m_value.front() == '"' && m_valueLastNonBlank == '"';
    if (quoted)
        text = text.sliced(1, qsizetype(std::min<qint64>(m_valueEnd - 2, kMaxValueBytes)));
    else
        text = text.first(std::min(text.size(), kMaxValueBytes));
    // The value ends at its first NUL, as a C string read back from a buffer would.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    m_onEntry(m_section, QByteArrayView(m_name).first(m_nameEnd), text);
}
