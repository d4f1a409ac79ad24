#pragma once

// Cuts the bytes of an INI file into (section, key, value) entries as they stream in, in file
// order. Holds at most one line's capped names and value, so memory stays small whatever the size.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class IniParser {
public:
    // Longer section or key names are not kept: their section or line is ignored.
    static constexpr qsizetype kMaxNameBytes = 255;
    // A value is cut to this many bytes after its surrounding quotes are removed.
    static constexpr qsizetype kMaxValueBytes = 127;

    using EntryHandler = std::function<void(QByteArrayView section, QByteArrayView key, QByteArrayView value)>;

    explicit IniParser(EntryHandler onEntry);

    // Chunks may split lines, CR LF pairs and the byte-order mark anywhere.
    void feed(QByteArrayView bytes);
    // Ends the last line, which may lack its line feed. Call once, after the last feed().
    void finish();
    // Instead of finish(), where a read bound cut the file: a last line that was not ended
    // counts as not there (a cut value would be wrong, a cut header or name is no line).
    // Returns whether that line was an entry, and puts its section and key in *section
    // and *key.
    bool finishCut(QByteArray* section, QByteArray* key);

private:
    enum class State { LineStart, SkipLine, Section, Key, AfterEquals, Value };

    void flushBomProbe();
    void consume(QByteArrayView bytes);
    void step(char c);
    void appendName(char c);
    void appendValue(char c);
    void endLine();
    void dropLine();
    bool holdsEntry() const;
    void emitEntry();

    EntryHandler m_onEntry;
    QByteArray m_bomProbe;
    bool m_bomChecked = false;

    QByteArray m_section;
    bool m_inSection = false;

    State m_state = State::LineStart;
    QByteArray m_name;
    qint64 m_nameLength = 0;
    qsizetype m_nameEnd = 0; // just past the last non-blank byte of the name
    bool m_nameTooLong = false;
    QByteArray m_value;
    qint64 m_valueLength = 0;
    qint64 m_valueEnd = 0; // just past the last non-blank byte of the value
    char m_valueLastNonBlank = 0;
};
