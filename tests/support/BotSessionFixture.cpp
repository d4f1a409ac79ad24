/*
 * Builds the two-bot test setup. It writes a Config.ini with one section per slot into the private
 * folder, then creates each BotSession over that file, sharing the settings, panes and anti-idle
 * counter. With the sessions' timers off, nextTick moves their clock ahead by one watchdog period
 * and then runs the reconnect handler by hand.
 */
#include "BotSessionFixture.h"

#include "platform/Socket.h"
#include "platform/Timer.h"

#include <QFile>
#include <QTest>

BotSessionFixture::BotSessionFixture(const BotConfig& bot1, const BotConfig& bot2)
{
    QByteArray ini;
    const BotConfig* bots[] = {&bot1, &bot2};
    for (BotSlot i : kBotSlots) {
        // Slot i writes section Bot(i+1), so slot 0 fills [Bot1]. Values are written as given, the
        // password included, with no quoting, and each line ends in CR LF.
        ini += "[Bot" + QByteArray::number(i + 1) + "]\r\nUsername=" + bots[i]->username +
               "\r\nPassword=" + bots[i]->password + "\r\nServer=" + bots[i]->server + "\r\nHome=" + bots[i]->home +
               "\r\nInterval=" + bots[i]->interval + "\r\n";
    }
    QFile f(dir.filePath("Config.ini"));
    // If the open fails, nothing is written and the sessions read a file that is not there.
    if (f.open(QIODevice::WriteOnly))
        f.write(ini);
    f.close();
    panes.setClock([] { return QTime(12, 34, 56); });
    m_realTime.start();
    for (BotSlot i : kBotSlots) {
        m_sessions[i] = std::make_unique<BotSession>(i, settings, dir.filePath("Config.ini"), panes, antiIdle);
        m_sessions[i]->setClock([this] { return nowMs(); });
        // Both timers are off so that only the test decides when a tick happens.
        m_sessions[i]->watchdog().setEnabled(false);
        m_sessions[i]->antiIdleTimer().setEnabled(false);
    }
}

bool BotSessionFixture::connectAndWait(BotSlot i, int timeoutMs)
{
    s(i).ConnectBot();
    return QTest::qWaitFor([&] { return s(i).socket().State() == Socket::kConnected; }, timeoutMs);
}

void BotSessionFixture::nextTick(BotSlot i)
{
    // The clock moves first, so the handler sees one full period gone since the last tick.
    m_passedMs += s(i).watchdog().Interval();
    s(i).tmrRecon_Timer();
}
