#pragma once
// An entry as the headless mode prints it: "HH:MM:SS bot1 INFO: Connected!" and a line
// feed, the text made safe as EntryText says. With colour, each piece is wrapped in the
// ANSI colour nearest its pane colour; white, the panes' default, stays the terminal's
// own colour, so that the line is readable on light and dark terminals alike.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTime>

#include <initializer_list>

struct ConsolePiece {
    QString text;  // from entryPieceText()
    qint32 colour; // 0xBBGGRR
};

// tag: "bot1", "bot2", or the program's name for a notice about both.
QByteArray consoleLine(const QTime& time, QByteArrayView tag, std::initializer_list<ConsolePiece> pieces, bool colour);

// Colour only on a terminal, unless NO_COLOR is set to anything but the empty string
// (no-color.org) or the terminal says it is dumb.
bool consoleWantsColour(bool stdoutIsTerminal, const QByteArray& noColorValue, const QByteArray& termValue);
