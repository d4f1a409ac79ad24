#include "control/CopyStatus.h"

#include <algorithm>

bool CopyStatus::allInChannel() const
{
    // A copy with no account to keep (none configured) keeps nothing in its channel.
    return answered && !accounts.isEmpty() && std::all_of(accounts.begin(), accounts.end(), [](const AccountStatus& a) {
               return a.phase == AccountState::Phase::kInChannel;
           });
}

int StatusReport::exitStatus() const
{
    if (copies.isEmpty())
        return kExitNoCopy;
    const bool allIn =
        std::all_of(copies.begin(), copies.end(), [](const CopyStatus& copy) { return copy.allInChannel(); });
    return allIn ? kExitAllInChannel : kExitSomeNotInChannel;
}
