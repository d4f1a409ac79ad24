/*
 * Builds the tray tooltip: a first line of the two decoded names, capped in length, then one line
 * per account with its state and its start time in local time.
 */
#include "ui/TrayTooltip.h"

#include "ui/PaneText.h"

#include <QDateTime>

QString trayTooltip(const QByteArray& bot1Name, const QByteArray& bot2Name)
{
    const QString text = QStringLiteral("VeXaLoNe v1.4 - Bots Logged In: ") + decodePaneBytes(bot1Name) +
                         QStringLiteral(", ") + decodePaneBytes(bot2Name);
    // The cap counts UTF-16 units, so a pair split at unit 64 would leave a high surrogate at the
    // end.
    QString cut = text.left(kTrayTooltipMaxChars);
    // Never end on half of a surrogate pair.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString trayTooltipLine(int index, const TrayTooltipAccount& account)
{
    // index 0 gives "Bot #1", so an unnamed account is numbered from one.
    const QString name =
        account.name.isEmpty() ? QStringLiteral("Bot #%1").arg(index + 1) : decodePaneBytes(account.name);
    // "HH:mm" is a 24-hour clock, so 14:05 stays "14:05".
    const QString since =
        QDateTime::fromMSecsSinceEpoch(account.sinceWallMs).toLocalTime().toString(QStringLiteral("HH:mm"));
    return name + QStringLiteral(": ") + QString::fromLatin1(AccountState::phaseText(account.phase)) +
           QStringLiteral(" since ") + since;
}

QString trayTooltip(const QList<TrayTooltipAccount>& accounts)
{
    // With fewer than two accounts the missing name is empty, so the first line still has both
    // places.
    const auto nameAt = [&accounts](int index) {
        return index < accounts.size() ? accounts.at(index).name : QByteArray();
    };
    QString text = trayTooltip(nameAt(0), nameAt(1));
    // Each account line is preceded by a newline; with no accounts only the first line is
    // returned.
    for (int i = 0; i < accounts.size(); ++i)
        text += QLatin1Char('\n') + trayTooltipLine(i, accounts.at(i));
    return text;
}
