/*
 * Collects splitTerminated's pieces into a list, then appends any remainder after the last
 * delimiter as the final piece.
 */
#include "bots/SplitText.h"

std::vector<QByteArrayView> SplitText(QByteArrayView text, QByteArrayView delimiter)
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
