/*
 * Counts the accounts in their channel and picks the tray look from that count.
 */
#include "ui/TrayLook.h"

#include <algorithm>

TrayLook trayLook(const QList<AccountState::Phase>& phases, bool configured)
{
    const auto inChannel = std::count(phases.begin(), phases.end(), AccountState::Phase::kInChannel);
    if (!configured || inChannel == 0)
        return TrayLook::kNoneInChannel;
    // An empty list never gets here: zero in channel returned above.
    return inChannel == phases.size() ? TrayLook::kAllInChannel : TrayLook::kSomeOut;
}
