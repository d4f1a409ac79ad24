#pragma once
// A window-mode start whose accounts another copy keeps logged in asks that copy to
// bring its window forward, instead of opening a second window that could log nothing
// in. The holder answers whether it has a window; without an answer in time the caller
// does what it did before there was a socket to ask.
#include "config/BotSettings.h"
#include "control/ControlProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SecondStart {

struct Reply {
    static constexpr int kExitWindowShown = 0;
    static constexpr int kExitNoWindow = 1;

    enum class Outcome {
        kWindowShown,
        // The holder runs without a window (headless, or as a service).
        kNoWindow,
        kNoAnswer,
    };
    Outcome outcome = Outcome::kNoAnswer;
    qint64 holderPid = 0;
    // With kNoWindow: the accounts it keeps that this start wanted, or all it keeps.
    QStringList accounts;

    bool answered() const { return outcome != Outcome::kNoAnswer; }
    // What an answered start says: on standard output when the window was brought
    // forward, else on standard error.
    QString line() const;
    int exitStatus() const { return outcome == Outcome::kWindowShown ? kExitWindowShown : kExitNoWindow; }
    // Writes line() where it belongs; returns exitStatus().
    int print() const;
};

// Asks the copy of holderPid (from the account's lock; 0 when unknown) in every folder
// copies may use, within timeoutMs.
Reply askHolder(qint64 holderPid, const Settings& ours, int timeoutMs = ControlProtocol::kAnswerTimeoutMs);

// "vexalone: the window of the running copy (PID 1234) was brought forward."
QString broughtForwardLine(qint64 holderPid);
// "vexalone: Alpha and Beta are kept logged in by a copy without a window (PID 1234)."
QString keptWithoutWindowLine(const QStringList& accounts, qint64 holderPid);

} // namespace SecondStart
