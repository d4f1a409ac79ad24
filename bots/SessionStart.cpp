/*
 * Each session in turn is closed, then logged in, or, without a configuration, disconnected as by
 * the user.
 */
#include "bots/SessionStart.h"

#include "bots/BotSession.h"

void startSessions(const std::array<BotSession*, kBotCount>& sessions, bool configured)
{
    for (BotSession* session : sessions) {
        session->Close();
        if (configured)
            session->ConnectBot();
        else
            session->disconnectByUser();
    }
}
