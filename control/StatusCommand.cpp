/*
 * Gathers the status of every copy whose socket lies in the given folders and formats it. Output,
 * errors and exit status are kept as bytes, so collect can be tested without printing. run fills
 * in this process's folders, zone and timeout and writes the result out.
 */
#include "control/StatusCommand.h"

#include "control/ControlClient.h"
#include "control/ControlProtocol.h"
#include "control/StatusJson.h"
#include "control/StatusText.h"

#include <cstdio>

namespace StatusCommand {

Output collect(const QStringList& folders, bool json, const QTimeZone& zone, int timeoutMs)
{
    Output output;
    StatusReport report;
    using Outcome = ControlClient::Reply::Outcome;
    // A copy that gave no usable answer still enters the report, as unanswered, so the exit status
    // counts it as not in its channel; its reason goes to standard error.
    const auto silent = [&output, &report](qint64 pid, const QString& why) {
        CopyStatus copy;
        copy.pid = pid;
        report.copies.append(copy);
        output.standardError += QStringLiteral("vexalone: the copy with PID %1: %2.\n").arg(pid).arg(why).toLocal8Bit();
    };
    for (const ControlClient::Reply& reply :
         ControlClient::askAll(folders, ControlProtocol::kStatusRequest, timeoutMs)) {
        switch (reply.outcome) {
        // Stale sockets add nothing to the report or to the errors.
        case Outcome::kStale:
            break;
        case Outcome::kRefused:
            output.standardError +=
                QStringLiteral("vexalone: %1 is left alone: %2.\n").arg(reply.path, reply.why).toLocal8Bit();
            break;
        case Outcome::kAnswered:
            if (const std::optional<CopyStatus> copy = StatusJson::copyFromObject(reply.answer))
                report.copies.append(*copy);
            else
                silent(reply.pid, QStringLiteral("its answer cannot be read"));
            break;
        case Outcome::kNoAnswer:
            silent(reply.pid, reply.why);
            break;
        }
    }
    output.standardOutput =
        json ? StatusJson::reportJson(report, zone) : StatusText::reportText(report, zone).toLocal8Bit();
    // Only answered and silent copies enter the report, so sockets that were all stale or refused
    // leave it empty and give kExitNoCopy.
    output.exitStatus = report.exitStatus();
    return output;
}

int run(bool json)
{
    const Output output =
        collect(ControlFolder::searchedFolders(), json, QTimeZone::systemTimeZone(), ControlProtocol::kAnswerTimeoutMs);
    std::fwrite(output.standardOutput.constData(), 1, size_t(output.standardOutput.size()), stdout);
    std::fwrite(output.standardError.constData(), 1, size_t(output.standardError.size()), stderr);
    std::fflush(nullptr);
    return output.exitStatus;
}

} // namespace StatusCommand
