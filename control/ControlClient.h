#pragma once
// The asking end of the running copies' sockets: sends one request to each of them at
// once and collects their answers, all within one bound of time, so that a copy that
// hangs costs the caller no more than that bound. Before it talks to a socket it makes
// sure the socket is the user's and closed to others, and after connecting, that the
// process listening on it is the user's (SO_PEERCRED). A socket whose process is gone,
// or on which nobody listens, is stale: it is removed and not counted.
#include "control/ControlFolder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace ControlClient {

struct Reply {
    enum class Outcome { kAnswered, kNoAnswer, kStale, kRefused };

    qint64 pid = 0;
    QString path;
    Outcome outcome = Outcome::kNoAnswer;
    QJsonObject answer; // with kAnswered
    QString why;        // with kNoAnswer and kRefused, in words that go into a sentence
};

// Each socket's reply, in the order given.
QList<Reply> ask(const QList<ControlFolder::Entry>& sockets, const QByteArray& request, int timeoutMs);

// Every socket in folders, each folder checked first: the sockets of a folder that is
// not safe come back as kRefused with its problem, without a word to any of them.
QList<Reply> askAll(const QStringList& folders, const QByteArray& request, int timeoutMs);

} // namespace ControlClient
