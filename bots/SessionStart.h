#pragma once
// How both sessions start, in the window and without one: each in turn closed and then
// logged in; or, when there is no configuration to log in with, both left down with their
// watchdogs off, so that nothing retries an empty server name every period.
#include "config/BotSlot.h"

#include <array>

class BotSession;

void startSessions(const std::array<BotSession*, kBotCount>& sessions, bool configured);
