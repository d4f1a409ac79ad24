#pragma once
// Makes a typed or pasted text one server line: every line break the text can hold becomes a
// blank, so that a paste cannot slip a second line (a command) past the one sent.
#include <QString>

// Each CR, LF, U+2028 (line separator) and U+2029 (paragraph separator) becomes one blank, so
// CR LF becomes two; every other character is kept as it is.
QString flattenLineBreaks(QString text);
