/*
 * Passes every SessionOutput call on to the inner output first. Then, for a slot whose LogFile is
 * open, it appends one stamped line built by entryText or entryPieceText. m_logs holds one LogFile
 * per slot. openLog() creates each one in the constructor and switchFile() replaces it. A failed
 * open or write goes to reportFailure(), which writes only to the inner output.
 */
#include "output/SessionLog.h"

#include "bots/ChatColour.h"
#include "output/EntryText.h"

#include <QFile>

namespace {
// Long enough for any account, short enough that both parts and "-bot1.log.1" stay within
// a file name's 255 bytes.
constexpr qsizetype kMaxAccountChars = 64;
// 64 bytes, '@', 127 bytes and "-bot1.log.1" come to 203 bytes.
constexpr qsizetype kMaxServerChars = 127;

// Cuts to maxChars bytes before mapping, so each non-ASCII byte becomes its own '_'. "Idler One"
// gives "Idler_One".
QString safeName(const QByteArray& value, qsizetype maxChars)
{
    QString name;
    for (char c : value.first(std::min(value.size(), maxChars))) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        name += kept ? QLatin1Char(c) : QLatin1Char('_');
    }
    return name;
}

QString baseName(const BotSettings& bot, BotSlot slot)
{
    QString name = safeName(bot.Username.toLower(), kMaxAccountChars);
    // No hidden file, and never "." or "..".
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    // An empty account with server "h" gives "bot1@h".
    if (name.isEmpty())
        name = QStringLiteral("bot%1").arg(int(slot) + 1);
    if (!bot.Server.isEmpty())
        name += QLatin1Char('@') + safeName(bot.Server, kMaxServerChars);
    return name;
}
} // namespace

std::array<QString, kBotCount> SessionLog::fileNames(const Settings& settings)
{
    std::array<QString, kBotCount> names = {baseName(settings.bots[kBot1], kBot1),
                                            baseName(settings.bots[kBot2], kBot2)};
    // When the name is shared, both slots get a suffix: the same account and server give
    // "a@h-bot1.log" and "a@h-bot2.log".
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
    , m_folder(folder)
    , m_maxBytes(maxBytes)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    for (BotSlot slot : kBotSlots)
        openLog(slot, fileNames[slot]);
}

SessionLog::~SessionLog() = default;

void SessionLog::switchFile(BotSlot slot, const QString& fileName)
{
    // Compares whole paths. A different name builds a new LogFile, so a log closed by an earlier
    // failure is opened afresh.
    if (m_logs.at(slot)->path() != m_folder + QLatin1Char('/') + fileName)
        openLog(slot, fileName);
}

void SessionLog::openLog(BotSlot slot, const QString& fileName)
{
    m_logs.at(slot) = std::make_unique<LogFile>(m_folder + QLatin1Char('/') + fileName, m_maxBytes);
    if (!m_logs[slot]->open())
        reportFailure(slot);
}

void SessionLog::AddChat(BotSlot slot, QByteArrayView first, qint32 firstColour, QByteArrayView second,
                         qint32 secondColour)
{
    m_inner.AddChat(slot, first, firstColour, second, secondColour);
    // Checked before the line is built, so a closed log costs no formatting. entryText escapes
    // control characters, so the entry stays on one line.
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
    // Built once and then written to each slot's log that is open.
    const QByteArray line = stamp() + entryPieceText(message, false).toUtf8() + '\n';
    for (BotSlot slot : kBotSlots)
        append(slot, line);
}

void SessionLog::append(BotSlot slot, const QByteArray& stampedLine)
{
    LogFile& log = *m_logs.at(slot);
    // A failed append closes the log, so isOpen() is false afterwards and the failure is reported
    // only once.
    if (log.isOpen() && !log.append(stampedLine))
        reportFailure(slot);
}

QByteArray SessionLog::stamp() const
{
    const QDateTime now = m_clock();
    const QDate date = now.date();
    const QTime time = now.time();
    // Uses local time from m_clock, with zero-padded fields and a closing space: 9:05:03 gives
    // "09:05:03 ". The text is all ASCII, so toLatin1 loses nothing.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d ", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second())
        .toLatin1();
}

void SessionLog::reportFailure(BotSlot slot)
{
    const LogFile& log = *m_logs.at(slot);
    // Goes to m_inner rather than this->AddChat, so the report itself is not logged.
    m_inner.AddChat(slot,
                    "Session log " + QFile::encodeName(log.path()) + ": " + log.errorString().toUtf8() +
                        "; going on without it.\r\n",
                    ChatColour::kRed);
}
