/*
 * Formats each SessionOutput entry with consoleLine(), stamps it with the clock, and passes the
 * finished line to the sink.
 */
#include "output/ConsolePrinter.h"

#include "bots/ChatColour.h"
#include "output/ConsoleLine.h"
#include "output/EntryText.h"

#include <array>

namespace {
// Indexed by BotSlot; at() throws for a slot outside the array.
constexpr std::array<QByteArrayView, kBotCount> kSlotTags = {"bot1", "bot2"};
constexpr QByteArrayView kNoticeTag = "vexalone";
} // namespace

ConsolePrinter::ConsolePrinter(Sink sink, bool colour, Clock clock)
    : m_sink(std::move(sink))
    , m_colour(colour)
    , m_clock(clock ? std::move(clock) : Clock([] { return QTime::currentTime(); }))
{}

void ConsolePrinter::AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                             qint32 secondColour)
{
    // The flag given to entryPieceText is true only for the piece that ends the line: the first
    // when it stands alone, otherwise the second.
    const bool hasSecond = !second.isEmpty();
    m_sink(consoleLine(m_clock(), kSlotTags.at(slot),
                       {{entryPieceText(first, !hasSecond), firstColour}, {entryPieceText(second, true), secondColour}},
                       m_colour));
}

void ConsolePrinter::ShowOnBothPanes(QByteArrayView message)
{
    const QString text = entryPieceText(message, false);
    // One timestamp serves both lines, so the two copies match.
    const QTime now = m_clock();
    for (BotSlot slot : kBotSlots)
        m_sink(consoleLine(now, kSlotTags.at(slot), {{text, ChatColour::kRed}}, m_colour));
}

void ConsolePrinter::showNotice(QByteArrayView message)
{
    m_sink(consoleLine(m_clock(), kNoticeTag, {{entryPieceText(message, false), ChatColour::kRed}}, m_colour));
}
