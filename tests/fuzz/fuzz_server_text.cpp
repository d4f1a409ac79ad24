// Arbitrary server bytes, cut into arbitrary arrivals, through the inbound text path and into
// the chat panes. Three models see the same arrivals and must agree after every one of them:
// the ServerTextHandler as a session wires it (its events written into a ChatPanes), a
// LineBuffer whose pieces are looked at one by one, and a byte-at-a-time restatement of the
// line rules. The panes are checked against a plain-string restatement of the length rule.
//
// Input layout: the stream's bytes are taken from the front; the steps (arrival lengths,
// repeats, resets) from the back, so a recorded transcript as seed stays a readable stream.
#include "FuzzCheck.h"
#include "PaneModelText.h"

#include "LineBufferProbe.h"
#include "ParseServerLine.h"
#include "bots/ChatColour.h"
#include "bots/LineBuffer.h"
#include "bots/ServerTextHandler.h"
#include "ui/ChatPanes.h"
#include "ui/PaneModel.h"
#include "ui/PaneText.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kMaxArrivalBytes = 4096;
// Repeating an arrival is how a short input reaches the 64 KiB line bound; this caps the
// bytes one input may push through, so that each run stays fast, and still lets a stream
// pass the bound twice.
constexpr std::size_t kMaxStreamBytes = 3 * std::size_t(LineBuffer::kMaxPendingLineBytes);
// Each piece costs every model some work; an input whose arrivals repeat a short line would
// otherwise spend seconds on the same few lines.
constexpr std::size_t kMaxPieces = 512;
// Any echo longer than the pane's limit empties the pane; more bytes would only cost time.
constexpr qsizetype kMaxEchoBytes = 2 * PaneModel::kPaneLimitChars;
// After a few hundred entries a pane has gone through its states many times over; an input
// of thousands of error lines would only spend its time on more of the same.
constexpr int kMaxPaneEntries = 128;
constexpr unsigned kMaxRepeatShift = 15;

struct Event {
    enum Kind { ServerError, LoginConfirmed } kind;
    QByteArray message;
    bool operator==(const Event& other) const { return kind == other.kind && message == other.message; }
};

// The events the program acts on, read from one piece with the whole-line parser.
bool eventOf(QByteArrayView piece, Event& event)
{
    const ServerLine line = parseServerLine(piece);
    if (line.code == ServerTextHandler::kServerErrorCode)
        event = {Event::ServerError, line.message};
    else if (isLoginConfirmation(piece))
        event = {Event::LoginConfirmed, {}};
    else
        return false;
    return true;
}

// The line rules over the whole stream, one byte at a time: a CR LF ends the piece before its
// CR and the next piece starts at its LF; empty pieces are not handed out; after an arrival, a
// rest longer than the bound is handed out whole and the stream starts afresh.
class ReferenceLines {
public:
    // onPiece returns false to drop the stream, with the rest of this arrival.
    template <typename OnPiece>
    void append(const std::string& arrival, OnPiece&& onPiece)
    {
        for (const char c : arrival) {
            if (c == '\n' && !m_rest.empty() && m_rest.back() == '\r') {
                m_rest.pop_back();
                const std::string piece = std::exchange(m_rest, std::string("\n"));
                if (!piece.empty() && !onPiece(piece)) {
                    m_rest.clear();
                    return;
                }
            } else {
                m_rest += c;
            }
        }
        if (m_rest.size() > std::size_t(LineBuffer::kMaxPendingLineBytes))
            onPiece(std::exchange(m_rest, std::string()));
    }
    void clear() { m_rest.clear(); }
    const std::string& rest() const { return m_rest; }

private:
    std::string m_rest;
};

// The pane's length rule on plain strings, counting code points with Qt's own UCS-4 conversion:
// an entry that does not fit beside the text empties it first and is then written whole.
struct PaneMirror {
    QString text;
    quint64 emptiedCount = 0;

    void insertEntry(const QString& entry)
    {
        if (!text.isEmpty() && (text + entry).toUcs4().size() > PaneModel::kPaneLimitChars) {
            text.clear();
            ++emptiedCount;
        }
        text += entry;
    }
};

QString decodeChecked(QByteArrayView bytes)
{
    const QString text = decodePaneBytes(bytes);
    fuzzCheck(text.toUcs4().size() <= bytes.size(), "a pane never shows more characters than bytes");
    if (bytes.isValidUtf8())
        fuzzCheck(text == QString::fromUtf8(bytes), "valid UTF-8 is shown as UTF-8");
    return text;
}

class PaneWriter {
public:
    PaneWriter()
    {
        m_panes.setClock([] { return QTime(12, 34, 56); });
    }

    void addChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                 qint32 secondColour = 0)
    {
        if (!takeEntry())
            return;
        m_panes.AddChat(slot, first, firstColour, second, secondColour);
        const QString entry = QStringLiteral("[12:34:56] ") + decodeChecked(first) + decodeChecked(second);
        m_mirrors[slot].insertEntry(entry);
        check(slot, entry);
    }

    void showOnBothPanes(const QByteArray& message)
    {
        if (!takeEntry())
            return;
        m_panes.ShowOnBothPanes(message);
        const QString entry = QStringLiteral("[12:34:56] ") + decodeChecked(message + "\r\n");
        for (BotSlot slot : kBotSlots) {
            m_mirrors[slot].insertEntry(entry);
            check(slot, entry);
        }
    }

private:
    bool takeEntry() { return m_entries++ < kMaxPaneEntries; }

    void check(BotSlot slot, const QString& entry) const
    {
        const PaneModel& pane = m_panes.pane(slot);
        fuzzCheck(paneText(pane).endsWith(entry), "the newest entry is shown whole");
        fuzzCheck(pane.length() <= PaneModel::kPaneLimitChars || paneText(pane) == entry,
                  "a pane holds at most 350 characters, or the one entry that is longer alone");
        fuzzCheck(pane.length() == paneText(pane).toUcs4().size(), "a pane's length is its text's code points");
        fuzzCheck(paneText(pane) == m_mirrors[slot].text, "a pane holds what the length rule leaves");
        fuzzCheck(pane.emptiedCount() == m_mirrors[slot].emptiedCount,
                  "a pane empties itself exactly when over the limit");
    }

    ChatPanes m_panes;
    std::array<PaneMirror, kBotCount> m_mirrors;
    int m_entries = 0;
};

// One input's run: the three models, fed the same steps.
class Run {
public:
    Run()
    {
        m_handler.onServerError = [this](const QByteArray& message) {
            m_handlerEvents.push_back({Event::ServerError, message});
            m_panes.showOnBothPanes(message);
            resetIfArmed(m_handlerArmed, [this] { m_handler.reset(); });
        };
        m_handler.onLoginConfirmed = [this] {
            m_handlerEvents.push_back({Event::LoginConfirmed, {}});
            m_panes.addChat(kBot2, "INFO:", ChatColour::kTeal, " In Home\r\n", ChatColour::kGreen);
            resetIfArmed(m_handlerArmed, [this] { m_handler.reset(); });
        };
    }

    void arrive(const std::string& arrival)
    {
        m_handlerEvents.clear();
        m_bufferPieces.clear();
        m_bufferEvents.clear();
        m_referencePieces.clear();
        m_referenceEvents.clear();

        m_handler.HandleServerText(QByteArrayView(arrival));

        const auto maxPieceBytes = std::size_t(LineBuffer::kMaxPendingLineBytes) + arrival.size();
        m_buffer.append(QByteArrayView(arrival), [&](QByteArrayView piece) {
            fuzzCheck(!piece.isEmpty(), "no empty piece is handed out");
            fuzzCheck(std::size_t(piece.size()) <= maxPieceBytes, "a piece is at most the bound plus one arrival");
            m_bufferPieces.emplace_back(piece.data(), std::size_t(piece.size()));
            // A session echoes what it reads as a sent line: arbitrary bytes as a second text.
            const QByteArrayView echo = piece.first(std::min(piece.size(), kMaxEchoBytes));
            m_panes.addChat(kBot1, "IdlerOne:", ChatColour::kCyan, ' ' + echo.toByteArray() + "\r\n",
                            ChatColour::kWhite);
            Event event;
            if (eventOf(piece, event)) {
                m_bufferEvents.push_back(event);
                resetIfArmed(m_bufferArmed, [this] { m_buffer.clear(); });
            }
        });

        m_reference.append(arrival, [&](const std::string& piece) {
            m_referencePieces.push_back(piece);
            Event event;
            if (!eventOf(QByteArrayView(piece), event))
                return true;
            m_referenceEvents.push_back(event);
            return !std::exchange(m_referenceArmed, false);
        });

        m_pieceCount += m_referencePieces.size();
        fuzzCheck(m_bufferPieces == m_referencePieces, "the line buffer cuts the stream as the line rules do");
        fuzzCheck(m_bufferEvents == m_referenceEvents, "events follow from the pieces");
        fuzzCheck(m_handlerEvents == m_referenceEvents, "the handler reports the events of its pieces, in order");
        const QByteArray pending = heldBack(m_buffer);
        fuzzCheck(pending.size() <= LineBuffer::kMaxPendingLineBytes, "the held-back rest stays within the bound");
        fuzzCheck(pending == QByteArrayView(m_reference.rest()), "the held-back rest is the stream's unterminated end");
    }

    std::size_t pieceCount() const { return m_pieceCount; }

    void reset()
    {
        m_handler.reset();
        m_buffer.clear();
        m_reference.clear();
    }

    // The next event resets every model from inside its callback, as a session may on a
    // server error; the rest of that arrival then belongs to the dropped stream.
    void armReset() { m_handlerArmed = m_bufferArmed = m_referenceArmed = true; }

private:
    template <typename Reset>
    static void resetIfArmed(bool& armed, Reset&& reset)
    {
        if (std::exchange(armed, false))
            reset();
    }

    PaneWriter m_panes;
    ServerTextHandler m_handler;
    LineBuffer m_buffer;
    ReferenceLines m_reference;
    bool m_handlerArmed = false;
    bool m_bufferArmed = false;
    bool m_referenceArmed = false;
    std::size_t m_pieceCount = 0;

    std::vector<Event> m_handlerEvents;
    std::vector<std::string> m_bufferPieces;
    std::vector<Event> m_bufferEvents;
    std::vector<std::string> m_referencePieces;
    std::vector<Event> m_referenceEvents;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Run run;
    std::size_t streamBytes = 0;
    const auto withinBudget = [&] { return streamBytes < kMaxStreamBytes && run.pieceCount() < kMaxPieces; };
    while (input.remaining_bytes() > 0 && withinBudget()) {
        const auto step = input.ConsumeIntegral<std::uint8_t>() % 16;
        if (step == 0) {
            run.reset();
            continue;
        }
        if (step == 1) {
            run.armReset();
            continue;
        }
        unsigned repeat = 1;
        if (step == 2)
            repeat = 1u << input.ConsumeIntegralInRange<unsigned>(0, kMaxRepeatShift);
        const std::string arrival =
            input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, kMaxArrivalBytes));
        for (unsigned i = 0; i < repeat && withinBudget(); ++i) {
            run.arrive(arrival);
            streamBytes += arrival.size() + 1;
        }
    }
    return 0;
}
