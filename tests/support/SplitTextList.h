#pragma once
// SplitText as a list: the non-empty pieces of text in order, those ended by a
// delimiter and then the remainder. Tests compare the streaming splitters with it.
#include "bots/SplitText.h"

#include <vector>

inline std::vector<QByteArrayView> SplitText(QByteArrayView text, QByteArrayView delimiter)
{
    std::vector<QByteArrayView> pieces;
    const qsizetype rest = splitTerminated(text, delimiter, [&pieces](QByteArrayView piece) {
        pieces.push_back(piece);
        return true;
    });
    if (rest < text.size())
        pieces.push_back(text.sliced(rest));
    return pieces;
}
