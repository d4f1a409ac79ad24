#include "bots/ServerLine.h"

#include "bots/NumericValue.h"

namespace {

QByteArrayView withoutLeadingLineFeed(QByteArrayView line)
{
    return line.startsWith('\n') ? line.sliced(1) : line;
}

// The words are the part of the line that ends two characters before the first quote
// (normally at the space in front of the quoted text). Scanning from the start for the first
// word, a quote found before the word ends is the first quote of the line, so the word is cut
// where the head ends; a word ended by a space lies wholly before the quote, wherever that is.
QByteArrayView firstWord(QByteArrayView text)
{
    const char* const data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size && data[start] == ' ')
        ++start;
    qsizetype end = start;
    while (end < size && data[end] != ' ' && data[end] != '"')
        ++end;
    if (end < size && data[end] == '"') {
        const qsizetype headEnd = end - 1;
        if (start >= headEnd)
            return {};
        end = headEnd;
    }
    return text.sliced(start, end - start);
}

} // namespace

double serverLineCode(QByteArrayView line)
{
    const QByteArrayView text = withoutLeadingLineFeed(line);
    // Nearly every line opens with its code and a space: then the digits are the whole first
    // word and no quote can come before them, so one pass over them is enough.
    NumberScan plain;
    if (scanPlainInteger(text, plain) && plain.length < text.size() && text[plain.length] == ' ')
        return plain.value;
    const QByteArrayView word = firstWord(text);
    return word.isEmpty() ? 0 : numericValue(word);
}

QByteArrayView serverLineMessage(QByteArrayView line)
{
    const QByteArrayView text = withoutLeadingLineFeed(line);
    const qsizetype quote = text.indexOf('"');
    if (quote < 0)
        return {};
    // Everything after the quote except the text's last character.
    const qsizetype length = text.size() - quote - 2;
    return length > 0 ? text.sliced(quote + 1, length) : QByteArrayView();
}

bool isLoginConfirmation(QByteArrayView line)
{
    constexpr QByteArrayView kHead("2010 NAME");
    const QByteArrayView text = withoutLeadingLineFeed(line);
    return text.startsWith(kHead) && (text.size() == kHead.size() || text[kHead.size()] == ' ');
}
