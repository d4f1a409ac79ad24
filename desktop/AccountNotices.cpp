/*
 * Watches each account's state and raises desktop notices as its NoticeRule decides. Every account
 * gets a single-shot timer, and both a state change and the timer's timeout run evaluate for that
 * index. evaluate shows any notice the rule returns and re-arms the timer for the rule's next
 * check.
 */
#include "desktop/AccountNotices.h"

#include "bots/AccountState.h"
#include "desktop/DesktopNotifications.h"

#include <QDateTime>
#include <QTimer>

#include <climits>

AccountNotices::AccountNotices(QList<Account> accounts, DesktopNotifications& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_wallMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // m_accounts is sized once here, and the lambdas capture indices into it rather than
    // references.
    m_accounts.resize(size_t(accounts.size()));
    for (int i = 0; i < int(accounts.size()); ++i) {
        Watched& watched = m_accounts[size_t(i)];
        watched.account = accounts.at(i);
        watched.timer = new QTimer(this);
        watched.timer->setSingleShot(true);
        connect(watched.timer, &QTimer::timeout, this, [this, i] { evaluate(i); });
        connect(watched.account.state, &AccountState::changed, this, [this, i] { evaluate(i); });
    }
    // Evaluates once at construction, so present states are judged without waiting for a change.
    recheck();
}

AccountNotices::~AccountNotices() = default;

void AccountNotices::recheck()
{
    for (int i = 0; i < int(m_accounts.size()); ++i)
        evaluate(i);
}

void AccountNotices::evaluate(int index)
{
    Watched& watched = m_accounts[size_t(index)];
    const AccountState& state = *watched.account.state;
    NoticeRule::Account account;
    account.name = watched.account.name();
    account.phase = state.phase();
    account.sinceWallMs = state.sinceWallMs();
    account.outOfChannelForMs = state.outOfChannelForMs();
    // The rule gets the wall-clock time at which the account left its channel: now minus how long
    // it has been out. For example, 60000 ms out at wall time 1000000 gives 940000.
    account.outSinceWallMs = m_wallMs() - account.outOfChannelForMs;
    account.lastReason = state.lastReason();
    const NoticeRule::Notice notice = watched.rule.evaluate(account);
    if (notice.kind != NoticeRule::Notice::Kind::kNone)
        m_notifications.show(index, notice.kind == NoticeRule::Notice::Kind::kReplace, notice.summary, notice.body);
    const qint64 nextMs = watched.rule.nextCheckInMs(account);
    if (nextMs < 0)
        watched.timer->stop();
    else
        watched.timer->start(int(qMin<qint64>(nextMs, INT_MAX)));
}
