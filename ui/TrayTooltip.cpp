#include "ui/TrayTooltip.h"

#include "ui/PaneText.h"

QString trayTooltip(const QByteArray& bot1Name, const QByteArray& bot2Name)
{
    const QString text = QStringLiteral("VeXaLoNe v1.4 - Bots Logged In: ") + decodePaneBytes(bot1Name) +
                         QStringLiteral(", ") + decodePaneBytes(bot2Name);
    QString cut = text.left(kTrayTooltipMaxChars);
    // Never end on half of a surrogate pair.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
