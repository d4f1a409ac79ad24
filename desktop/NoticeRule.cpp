#include "desktop/NoticeRule.h"

#include "desktop/NoticeText.h"

#include <QDateTime>

namespace {
using Phase = AccountState::Phase;

QString clockTime(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

NoticeRule::Notice NoticeRule::show(Notice::Kind kind, const QString& summary, const QString& body)
{
    if (kind == Notice::Kind::kReplace && summary == m_summary && body == m_body)
        return {};
    m_shown = true;
    m_summary = summary;
    m_body = body;
    return {kind, summary, body};
}

NoticeRule::Notice NoticeRule::evaluate(const Account& account)
{
    const QString name = NoticeText::plain(account.name);
    // Kept from the outage's first notice, so that what the notice says does not move.
    if (!m_shown)
        m_outSinceWallMs = account.outSinceWallMs;
    const Notice::Kind kind = m_shown ? Notice::Kind::kReplace : Notice::Kind::kNew;
    switch (account.phase) {
    case Phase::kStopped:
        // The user's own doing: the outage, and its notice, end without a word.
        m_shown = false;
        return {};
    case Phase::kInChannel: {
        if (!m_shown)
            return {};
        Notice back = show(Notice::Kind::kReplace, QStringLiteral("%1 is back in its channel").arg(name),
                           QStringLiteral("Out of it from %1 to %2.")
                               .arg(clockTime(m_outSinceWallMs), clockTime(account.sinceWallMs)));
        m_shown = false;
        return back;
    }
    case Phase::kLoginRefused: {
        const QString reason = NoticeText::plain(account.lastReason);
        return show(kind, QStringLiteral("%1: login refused").arg(name),
                    reason.isEmpty() ? QStringLiteral("The server refused the login.") : reason);
    }
    case Phase::kLoggingIn:
        // A notice already up keeps what it says while the next attempt runs: it changes
        // with the attempt's outcome, not at each start.
        if (m_shown)
            return {};
        [[fallthrough]];
    case Phase::kWaiting:
        break;
    }
    if (!m_shown && account.outOfChannelForMs < kOutOfChannelNoticeMs)
        return {};
    const QString reason = NoticeText::plain(account.lastReason);
    const QString since = clockTime(m_outSinceWallMs);
    return show(kind, QStringLiteral("%1 is out of its channel").arg(name),
                reason.isEmpty() ? QStringLiteral("Since %1.").arg(since)
                                 : QStringLiteral("Since %1.\n%2").arg(since, reason));
}

qint64 NoticeRule::nextCheckInMs(const Account& account) const
{
    const bool out = account.phase == Phase::kWaiting || account.phase == Phase::kLoggingIn;
    if (m_shown || !out)
        return -1;
    return qMax<qint64>(0, kOutOfChannelNoticeMs - account.outOfChannelForMs);
}
