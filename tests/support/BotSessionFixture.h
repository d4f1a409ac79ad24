#pragma once
// Two bot sessions wired as in the window, over a Config.ini written into a
// private folder, with panes on a fixed clock (12:34:56) and every timer
// stopped, so that tests tick the watchdog and anti-idle handlers by hand.
#include "PaneModelText.h"
#include "bots/AntiIdleCounter.h"
#include "bots/BotSession.h"
#include "config/BotSettings.h"
#include "ui/ChatPanes.h"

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

    QTemporaryDir dir;
    Settings settings;
    ChatPanes panes;
    AntiIdleCounter antiIdle;

private:
    std::unique_ptr<BotSession> m_sessions[kBotCount];
};
