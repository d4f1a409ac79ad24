#include "service/ServiceStatusText.h"

#include "output/EntryText.h"

#include <QDateTime>
#include <QString>

namespace {
// Invalid bytes decode to replacement characters, so only valid UTF-8 comes back unchanged.
bool isUtf8(QByteArrayView text)
{
    return QString::fromUtf8(text).toUtf8() == text;
}

void appendEscaped(QByteArray& out, char byte)
{
    static const char kHex[] = "0123456789abcdef";
    const auto value = static_cast<unsigned char>(byte);
    out += "\\x";
    out += kHex[value >> 4];
    out += kHex[value & 0xf];
}

bool showsReason(AccountState::Phase phase)
{
    // A user's Disconnect leaves the reason of an earlier end in place: not its reason.
    return phase == AccountState::Phase::kWaiting || phase == AccountState::Phase::kLoginRefused;
}
} // namespace

QByteArray ServiceStatusText::oneLine(QByteArrayView text, int maxBytes)
{
    const bool cut = text.size() > maxBytes;
    if (cut) {
        qsizetype end = maxBytes;
        // Back to the start of a character, so that a cut never makes a valid text invalid.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            --end;
        text = text.first(end);
    }
    QByteArray out;
    if (isUtf8(text)) {
        out = escapedForOneLine(QString::fromUtf8(text), Tabs::kEscape).toUtf8();
    } else {
        // Not one byte of a text that is not UTF-8 can be trusted to be a character.
        out.reserve(text.size() * 4 + 3);
        for (const char byte : text) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < 0x20 || value >= 0x7f)
                appendEscaped(out, byte);
            else
                out += byte;
        }
    }
    if (cut)
        out += "...";
    return out;
}

QByteArray ServiceStatusText::format(const QList<Account>& accounts, Qt::TimeSpec timeSpec)
{
    QByteArray line;
    for (const Account& account : accounts) {
        if (!line.isEmpty())
            line += "; ";
        line += oneLine(account.name, kNameMaxBytes);
        line += ": ";
        line += AccountState::phaseText(account.phase);
        line += " since ";
        line += QDateTime::fromMSecsSinceEpoch(account.sinceWallMs, timeSpec)
                    .toString(QStringLiteral("HH:mm:ss"))
                    .toLatin1();
        if (showsReason(account.phase) && !account.lastReason.isEmpty())
            line += " (" + oneLine(account.lastReason, kReasonMaxBytes) + ')';
    }
    return line;
}
