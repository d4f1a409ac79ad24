#include "output/SessionLog.h"

#include "bots/ChatColour.h"
#include "output/EntryText.h"

#include <QFile>

namespace {
// Names long enough for any account, short enough for any file system.
constexpr qsizetype kMaxNameChars = 64;

QString safeFileName(const QByteArray& username, BotSlot slot)
{
    QString name;
    for (char c : username.first(std::min(username.size(), kMaxNameChars))) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        name += kept ? QLatin1Char(c) : QLatin1Char('_');
    }
    // No hidden file, and never "." or "..".
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("bot%1").arg(int(slot) + 1) : name;
}
} // namespace

std::array<QString, kBotCount> SessionLog::fileNames(const QByteArray& username1, const QByteArray& username2)
{
    std::array<QString, kBotCount> names = {safeFileName(username1, kBot1), safeFileName(username2, kBot2)};
    const bool shared = names[kBot1] == names[kBot2];
    for (BotSlot slot : kBotSlots) {
        if (shared)
            names[slot] += QStringLiteral("-bot%1").arg(int(slot) + 1);
        names[slot] += QStringLiteral(".log");
    }
    return names;
}

SessionLog::SessionLog(SessionOutput& inner, const QString& folder, const std::array<QString, kBotCount>& fileNames,
                       qint64 maxBytes, Clock clock)
    : m_inner(inner)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    for (BotSlot slot : kBotSlots) {
        m_logs[slot] = std::make_unique<LogFile>(folder + QLatin1Char('/') + fileNames[slot], maxBytes);
        if (!m_logs[slot]->open())
            reportFailure(slot);
    }
}

SessionLog::~SessionLog() = default;

void SessionLog::AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                         qint32 secondColour)
{
    m_inner.AddChat(slot, first, firstColour, second, secondColour);
    if (m_logs.at(slot)->isOpen())
        append(slot, stamp() + entryText(first, second).toUtf8() + '\n');
}

void SessionLog::ShowOnBothPanes(QByteArrayView message)
{
    m_inner.ShowOnBothPanes(message);
    appendToBoth(message);
}

void SessionLog::showNotice(QByteArrayView message)
{
    m_inner.showNotice(message);
    appendToBoth(message);
}

void SessionLog::appendToBoth(QByteArrayView message)
{
    const QByteArray line = stamp() + entryPieceText(message, false).toUtf8() + '\n';
    for (BotSlot slot : kBotSlots)
        append(slot, line);
}

void SessionLog::append(BotSlot slot, const QByteArray& stampedLine)
{
    LogFile& log = *m_logs.at(slot);
    if (log.isOpen() && !log.append(stampedLine))
        reportFailure(slot);
}

QByteArray SessionLog::stamp() const
{
    const QDateTime now = m_clock();
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d ", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second())
        .toLatin1();
}

void SessionLog::reportFailure(BotSlot slot)
{
    const LogFile& log = *m_logs.at(slot);
    m_inner.AddChat(slot,
                    "Session log " + QFile::encodeName(log.path()) + ": " + log.errorString().toUtf8() +
                        "; going on without it.\r\n",
                    ChatColour::kRed);
}
