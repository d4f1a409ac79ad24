#pragma once
// Two bot sessions wired as in the window, over a Config.ini written into a
// private folder, with panes on a fixed clock (12:34:56) and every timer
// stopped, so that tests tick the watchdog and anti-idle handlers by hand. The
// sessions' clock is real time plus the time a test lets pass with nextTick().
#include "PaneModelText.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "config/BotSettings.h"
#include "ui/ChatPanes.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

struct BotConfig {
    QByteArray username = "IdlerOne";
    QByteArray password = "s3cr=t, \\pw";
    QByteArray server;
    QByteArray home = "Idle Lounge";
    QByteArray interval = "10000";
};

class BotSessionFixture {
public:
    explicit BotSessionFixture(const BotConfig& bot1,
                               const BotConfig& bot2 = BotConfig{"IdlerTwo", "pw2", "", "Lounge", "10000"});

    BotSession& s(BotSlot i) { return *m_sessions[i]; }
    QString pane(BotSlot i) const { return paneText(panes.pane(i)); }
    // ConnectBot, then a bounded wait for the Connect event.
    bool connectAndWait(BotSlot i, int timeoutMs = 5000);
    // The watchdog's next tick, one period after the one before (or after the
    // start), as the running timer would bring it: its period passes on the
    // sessions' clock first.
    void nextTick(BotSlot i);
    // The sessions' clock, in milliseconds.
    qint64 nowMs() const { return m_realTime.elapsed() + m_passedMs; }

    QTemporaryDir dir;
    Settings settings;
    ChatPanes panes;
    AntiIdleCounter antiIdle;

private:
    QElapsedTimer m_realTime;
    qint64 m_passedMs = 0;
    std::unique_ptr<BotSession> m_sessions[kBotCount];
};
