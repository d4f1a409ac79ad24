#pragma once
// The two accounts. A slot's value indexes its settings (section Bot1 or Bot2),
// its chat pane and its session; everything else about a slot is the same code.
#include <array>

enum BotSlot : int { kBot1 = 0, kBot2 = 1 };

constexpr int kBotCount = 2;
constexpr std::array<BotSlot, kBotCount> kBotSlots = {kBot1, kBot2};
