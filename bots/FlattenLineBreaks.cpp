/*
 * Replaces each line-break character with one blank in its own copy of the text, so the length
 * stays the same.
 */
#include "bots/FlattenLineBreaks.h"

QString flattenLineBreaks(QString text)
{
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'\r':
        case u'\n':
        case 0x2028:
        case 0x2029:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}
