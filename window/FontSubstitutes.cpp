#include "window/FontSubstitutes.h"

#include <QFont>

namespace {
struct Substitute {
    const char* family;
    const char* face;
};

// The faces come from the packages the program depends on (fonts-comic-neue,
// fonts-liberation). Liberation Sans and Serif share Arial's and Times New Roman's
// metrics, so text keeps the width the fixed layout was drawn for; MS Sans Serif was
// a plain sans face and gets the same stand-in as Arial.
constexpr Substitute kSubstitutes[] = {
    {"Comic Sans MS", "Comic Neue"},
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
};
} // namespace

void installFontSubstitutes()
{
    for (const Substitute& s : kSubstitutes)
        QFont::insertSubstitution(QString::fromLatin1(s.family), QString::fromLatin1(s.face));
}
