#pragma once
// The one tick counter shared by both anti-idle timers: whichever timer's tick
// brings it to kEmoteEveryTicks posts the emote through its own slot, and the
// count starts again from 0 whether or not the line went out.
class AntiIdleCounter {
public:
    static constexpr int kEmoteEveryTicks = 90;

    // Counts one tick; true when this tick is the one that posts.
    bool tick();
    // For tests only.
    int AntiIdleCount() const { return m_count; }

private:
    int m_count = 0;
};
