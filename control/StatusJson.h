#pragma once
// The status as JSON: one copy's object is both what a running copy answers on its
// socket and what `--status --json` prints inside {"copies": [...]}, so that a script
// reads the same fields a copy sends. Field names are plain words in camelCase, states
// are keys ("in_channel"), times ISO 8601 with the zone's offset.
#include "control/CopyStatus.h"

#include <QByteArray>
#include <QJsonObject>
#include <QTimeZone>

#include <optional>

namespace StatusJson {

// "in_channel", "logging_in", "waiting_to_reconnect", "login_refused", "stopped".
const char* stateKey(AccountState::Phase phase);
std::optional<AccountState::Phase> phaseOfKey(const QString& key);

// A copy that did not answer has only "pid" and "answering": false.
QJsonObject copyObject(const CopyStatus& copy, const QTimeZone& zone);
// A copy's answer, read back; nothing when it lacks a field or holds a wrong type, so
// that a half-understood answer is never shown as a state.
std::optional<CopyStatus> copyFromObject(const QJsonObject& object);

// {"copies": [...]}, indented, with a line feed at the end.
QByteArray reportJson(const StatusReport& report, const QTimeZone& zone);

} // namespace StatusJson
