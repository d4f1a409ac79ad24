/*
 * Formats the status report for a terminal. reportText joins each copy's text, and copyText writes
 * a copy's header line followed by accountLines for each account. Every piece of text from a
 * server or a file passes through safe, which escapes it with entryPieceText.
 */
#include "control/StatusText.h"

#include "output/EntryText.h"

#include <QDateTime>

#include <cmath>

namespace {
QString safe(const QString& text)
{
    return entryPieceText(text.toUtf8(), false);
}

QString orPlaceholder(const QString& text, const char* placeholder)
{
    // Placeholders are fixed text and are not escaped; only text that is present is escaped.
    return text.isEmpty() ? QLatin1String(placeholder) : safe(text);
}

QString accountLines(const AccountStatus& account, const QTimeZone& zone)
{
    const QString since =
        QDateTime::fromMSecsSinceEpoch(account.sinceEpochMs, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Drops take the singular only for exactly one. Times use the given zone in a fixed 24-hour
    // form.
    QString text =
        QStringLiteral("  %1 on %2: %3 since %4; %5 since start; in its channel %6 of the time\n")
            .arg(orPlaceholder(account.name, "(no account)"), orPlaceholder(account.server, "(no server)"),
                 QLatin1String(AccountState::phaseText(account.phase)), since,
                 account.drops == 1 ? QStringLiteral("1 drop") : QStringLiteral("%1 drops").arg(account.drops),
                 StatusText::percent(account.inChannelShare));
    if (!account.lastReason.isEmpty())
        text += QStringLiteral("    last reason: %1\n").arg(safe(account.lastReason));
    return text;
}
} // namespace

namespace StatusText {

QString percent(double share)
{
    // The small epsilon keeps a share that is an exact tenth in decimal from losing a tenth to
    // binary rounding, since 0.999 times 1000 may come out just under 999 and floor would then
    // give 99.8%. By contrast, 0.99999 gives 999.99, which floors to 999 and shows as 99.9%.
    const double tenths = std::floor(share * 1000.0 + 1e-9);
    return QString::number(tenths / 10.0, 'f', 1) + QLatin1Char('%');
}

QString copyText(const CopyStatus& copy, const QTimeZone& zone)
{
    if (!copy.answered)
        return QStringLiteral("PID %1: does not answer\n").arg(copy.pid);
    QString text =
        QStringLiteral("PID %1, %2, %3\n")
            .arg(QString::number(copy.pid),
                 copy.mode == CopyStatus::Mode::kWindow ? QStringLiteral("window") : QStringLiteral("headless"),
                 orPlaceholder(copy.configFile, "no configuration file"));
    for (const AccountStatus& account : copy.accounts)
        text += accountLines(account, zone);
    return text;
}

QString reportText(const StatusReport& report, const QTimeZone& zone)
{
    if (report.copies.isEmpty())
        return QStringLiteral("No copy of vexalone runs.\n");
    QString text;
    for (const CopyStatus& copy : report.copies) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += copyText(copy, zone);
    }
    return text;
}

} // namespace StatusText
