#pragma once
// The headless mode's output: every entry the window would write into a pane becomes one
// line on standard output (ConsoleLine), written at once, so that the journal shows it as
// it happens. A notice about both accounts is printed once, tagged with the program's
// name. Where the lines go is the sink's affair: for standard output, a ConsoleStream,
// which never waits for a slow reader and drops lines instead.
#include "bots/SessionOutput.h"

#include <QByteArrayView>
#include <QTime>

#include <functional>

class ConsolePrinter : public SessionOutput {
public:
    using Sink = std::function<void(QByteArrayView line)>;
    using Clock = std::function<QTime()>;

    ConsolePrinter(Sink sink, bool colour, Clock clock = {});

    void AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                 qint32 secondColour = 0) override;
    void ShowOnBothPanes(QByteArrayView message) override;
    void showNotice(QByteArrayView message) override;

private:
    Sink m_sink;
    const bool m_colour;
    Clock m_clock;
};
