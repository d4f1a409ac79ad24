/*
 * Lets a start whose accounts another copy holds ask that copy, through its socket, to show its
 * window, and puts the result into words. askHolder gathers the holder's socket from each searched
 * folder that passes the folder and socket checks, sends the show-window request, and takes the
 * first reply that answered with a readable copy status and a boolean windowShown. Reply::line and
 * print then turn the outcome into one sentence and an exit status, and the helpers above name the
 * holder's accounts, escaped.
 */
#include "control/SecondStart.h"

#include "config/AccountLocks.h"
#include "control/ControlClient.h"
#include "control/ControlProtocol.h"
#include "control/StatusJson.h"
#include "output/EntryText.h"

#include <QJsonValue>

#include <cstdio>
#include <optional>

namespace {
// The holder's accounts that ours name too, as the locks compare them; all of its
// accounts when none match (a holder that re-read its Config.ini since).
QStringList accountsInCommon(const CopyStatus& holder, const Settings& ours)
{
    // Names are compared by the lock file name each would use, built from name and server, so two
    // spellings that the locks treat as one account match. Empty names and repeats are skipped.
    // For example, if the holder has Alpha, Alpha and Beta and ours names only Beta, the result is
    // Beta; if ours names neither, the result is Alpha, Beta.
    QStringList common;
    QStringList all;
    for (const AccountStatus& account : holder.accounts) {
        if (account.name.isEmpty() || all.contains(account.name))
            continue;
        all << account.name;
        const QString key = AccountLocks::fileName(account.name.toUtf8(), account.server.toUtf8());
        for (const BotSettings& bot : ours.bots) {
            if (AccountLocks::fileName(bot.Username, bot.Server) == key) {
                common << account.name;
                break;
            }
        }
    }
    return common.isEmpty() ? all : common;
}

QString joined(const QStringList& names)
{
    // Each name is escaped by entryPieceText before joining. No name gives an empty string, one
    // name stands alone, and three give "A, B and C".
    QStringList safe;
    for (const QString& name : names)
        safe << entryPieceText(name.toUtf8(), false);
    if (safe.size() <= 1)
        return safe.value(0);
    return safe.mid(0, safe.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + safe.constLast();
}
} // namespace

namespace SecondStart {

Reply askHolder(qint64 holderPid, const Settings& ours, int timeoutMs)
{
    Reply reply;
    reply.holderPid = holderPid;
    // Without a known holder nothing is asked, and the reply stays kNoAnswer.
    if (holderPid <= 0)
        return reply;
    QList<ControlFolder::Entry> sockets;
    for (const QString& folder : ControlFolder::searchedFolders()) {
        const QString path = ControlFolder::socketPath(folder, holderPid);
        if (ControlFolder::folderProblem(folder).isEmpty() && ControlFolder::socketProblem(path).isEmpty())
            sockets.append({holderPid, path});
    }
    for (const ControlClient::Reply& answer :
         ControlClient::ask(sockets, ControlProtocol::kShowWindowRequest, timeoutMs)) {
        const std::optional<CopyStatus> holder = StatusJson::copyFromObject(answer.answer);
        const QJsonValue shown = answer.answer.value(QLatin1String("windowShown"));
        // A reply that failed, cannot be read as a copy, or lacks a boolean windowShown is passed
        // over, and the next folder's reply is tried.
        if (answer.outcome != ControlClient::Reply::Outcome::kAnswered || !holder || !shown.isBool())
            continue;
        if (shown.toBool()) {
            reply.outcome = Reply::Outcome::kWindowShown;
        } else {
            reply.outcome = Reply::Outcome::kNoWindow;
            reply.accounts = accountsInCommon(*holder, ours);
        }
        return reply;
    }
    return reply;
}

QString Reply::line() const
{
    switch (outcome) {
    case Outcome::kWindowShown:
        return broughtForwardLine(holderPid);
    case Outcome::kNoWindow:
        return keptWithoutWindowLine(accounts, holderPid);
    case Outcome::kNoAnswer:
        break;
    }
    return {};
}

int Reply::print() const
{
    std::fprintf(outcome == Outcome::kWindowShown ? stdout : stderr, "%s\n", line().toLocal8Bit().constData());
    std::fflush(nullptr);
    return exitStatus();
}

QString broughtForwardLine(qint64 holderPid)
{
    return QStringLiteral("vexalone: the window of the running copy (PID %1) was brought forward.").arg(holderPid);
}

QString keptWithoutWindowLine(const QStringList& accounts, qint64 holderPid)
{
    if (accounts.isEmpty())
        return QStringLiteral("vexalone: the accounts are kept logged in by a copy without a window (PID %1).")
            .arg(holderPid);
    return QStringLiteral("vexalone: %1 %2 kept logged in by a copy without a window (PID %3).")
        .arg(joined(accounts), accounts.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
        .arg(holderPid);
}

} // namespace SecondStart
