#pragma once
// Which accounts a re-read of Config.ini concerns: a slot whose five values (Username,
// Password, Server, Home, Interval) are not byte for byte the ones in use must log in
// anew; any other slot is left alone, connection and all.
#include "config/BotSettings.h"
#include "config/BotSlot.h"

#include <QList>

// In slot order.
QList<BotSlot> changedSlots(const Settings& inUse, const Settings& reread);
