#pragma once
// The numeric reading of a word as the server's event codes are read: a decimal number from
// the word's start (sign, digits, one point, exponent E/e or D/d), or &H/&O hexadecimal and
// octal; tab and LF skipped inside; anything else ends the number. Never throws.
#include <QByteArrayView>

struct NumberScan {
    double value = 0;        // 0 unless found and in range
    qsizetype length = 0;    // bytes from the text's start to the end of the number's last character
    bool found = false;      // the text starts with a number (at least one digit)
    bool outOfRange = false; // found, but its magnitude lies beyond a double
};

enum class NumberLayout {
    SkipTabsAndLineFeeds, // a tab or LF anywhere, even inside the number, is passed over
    Contiguous,           // a tab or LF ends the number like any other character
};

NumberScan ScanNumber(QByteArrayView text, NumberLayout layout = NumberLayout::SkipTabsAndLineFeeds);

// The value of the number that the word starts with; 0 when it starts with none or the
// number is out of a double's range. Linear in the word's length.
double NumericValue(QByteArrayView word);
