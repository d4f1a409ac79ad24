#pragma once
// A SessionOutput in front of another: every entry goes on to the inner output unchanged
// and is also appended, as one line of plain text after the date and time, to its
// account's LogFile; an entry for both panes, and a notice, go to both logs. A log that
// cannot be opened or written is reported once, in red, in its account's pane, and the
// program goes on without that log.
#include "bots/SessionOutput.h"
#include "config/BotSettings.h"
#include "output/LogFile.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class SessionLog : public SessionOutput {
public:
    using Clock = std::function<QDateTime()>;

    // The logs' names in the log folder, after each account and its server, so that two
    // configurations never share a file: "idlerone@192.0.2.10.log". The account is in lower
    // case, as the server compares it (two spellings are one account); in both parts
    // letters, digits, '.', '_' and '-' are kept and anything else becomes '_'. "bot1" or
    // "bot2" stands for an empty account, the server part is left out when it is empty,
    // and the slot is added when both accounts would share one file.
    static std::array<QString, kBotCount> fileNames(const Settings& settings);

    // Opens folder/fileNames[slot] for each slot, reporting failures through inner at once.
    SessionLog(SessionOutput& inner, const QString& folder, const std::array<QString, kBotCount>& fileNames,
               qint64 maxBytes = LogFile::kMaxBytes, Clock clock = {});
    ~SessionLog() override;

    // Goes on in folder/fileName for the slot from now on (its account or server has
    // changed), reporting a failure to open it as at the start. The same name changes
    // nothing.
    void switchFile(BotSlot slot, const QString& fileName);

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
    void openLog(BotSlot slot, const QString& fileName);

    SessionOutput& m_inner;
    const QString m_folder;
    const qint64 m_maxBytes;
    std::array<std::unique_ptr<LogFile>, kBotCount> m_logs;
    Clock m_clock;
};
