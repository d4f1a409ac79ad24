#pragma once
// A SessionOutput in front of another: every entry goes on to the inner output unchanged
// and is also appended, as one line of plain text after the date and time, to its
// account's LogFile; an entry for both panes, and a notice, go to both logs. A log that
// cannot be opened or written is reported once, in red, in its account's pane, and the
// program goes on without that log.
#include "bots/SessionOutput.h"
#include "output/LogFile.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class SessionLog : public SessionOutput {
public:
    using Clock = std::function<QDateTime()>;

    // The logs' names in the log folder, from the accounts' names: letters, digits, '.',
    // '_' and '-' kept, anything else '_'; "bot1.log" or "bot2.log" for an empty name,
    // and the slot added when both accounts would share one file.
    static std::array<QString, kBotCount> fileNames(const QByteArray& username1, const QByteArray& username2);

    // Opens folder/fileNames[slot] for each slot, reporting failures through inner at once.
    SessionLog(SessionOutput& inner, const QString& folder, const std::array<QString, kBotCount>& fileNames,
               qint64 maxBytes = LogFile::kMaxBytes, Clock clock = {});
    ~SessionLog() override;

    void AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second = {},
                 qint32 secondColour = 0) override;
    void ShowOnBothPanes(QByteArrayView message) override;
    void showNotice(QByteArrayView message) override;

    const LogFile& log(BotSlot slot) const { return *m_logs.at(slot); }

private:
    void append(BotSlot slot, const QByteArray& stampedLine);
    void appendToBoth(QByteArrayView message);
    QByteArray stamp() const;
    void reportFailure(BotSlot slot);

    SessionOutput& m_inner;
    std::array<std::unique_ptr<LogFile>, kBotCount> m_logs;
    Clock m_clock;
};
