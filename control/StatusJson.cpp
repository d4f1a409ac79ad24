/*
 * Converts copy statuses to JSON objects and back. copyObject and accountObject write the fields a
 * running copy answers, copyFromObject and accountFromObject read them back strictly, and
 * reportJson wraps the objects of all copies under "copies". Phases travel as the keys in
 * kStateKeys, which stateKey and phaseOfKey search in either direction, so both ends of the socket
 * share one table.
 */
#include "control/StatusJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>
#include <utility>

namespace {
using Phase = AccountState::Phase;

// Each phase appears once, so the table maps both ways. A phase without a row here is written as
// "stopped" and comes back as kStopped.
constexpr std::array<std::pair<Phase, const char*>, 5> kStateKeys = {{
    {Phase::kInChannel, "in_channel"},
    {Phase::kLoggingIn, "logging_in"},
    {Phase::kWaiting, "waiting_to_reconnect"},
    {Phase::kLoginRefused, "login_refused"},
    {Phase::kStopped, "stopped"},
}};
// Four decimals: a hundredth of a percent, more than any reader needs.
constexpr double kShareScale = 10000.0;

// Empty text is written as null, and reading turns null back into empty, since
// QJsonValue::toString on null gives an empty string.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject accountObject(const AccountStatus& account, const QTimeZone& zone)
{
    // The share is rounded to four decimals: 0.987654 becomes 9876.54, which rounds to 9877 and is
    // written as 0.9877. The time keeps the zone's offset through Qt::ISODate.
    return {
        {QStringLiteral("name"), account.name},
        {QStringLiteral("server"), account.server},
        {QStringLiteral("state"), QLatin1String(StatusJson::stateKey(account.phase))},
        {QStringLiteral("stateText"), QLatin1String(AccountState::phaseText(account.phase))},
        {QStringLiteral("since"), QDateTime::fromMSecsSinceEpoch(account.sinceEpochMs, zone).toString(Qt::ISODate)},
        {QStringLiteral("lastReason"), textOrNull(account.lastReason)},
        {QStringLiteral("drops"), account.drops},
        {QStringLiteral("inChannelShare"), std::round(account.inChannelShare * kShareScale) / kShareScale},
    };
}

std::optional<AccountStatus> accountFromObject(const QJsonObject& object)
{
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue server = object.value(QLatin1String("server"));
    const QJsonValue state = object.value(QLatin1String("state"));
    const QJsonValue since = object.value(QLatin1String("since"));
    const QJsonValue reason = object.value(QLatin1String("lastReason"));
    const QJsonValue drops = object.value(QLatin1String("drops"));
    const QJsonValue share = object.value(QLatin1String("inChannelShare"));
    // Every field must be present with its type, and only lastReason may be null. JSON numbers are
    // all doubles, hence the isDouble check for drops.
    if (!name.isString() || !server.isString() || !state.isString() || !since.isString() ||
        !(reason.isString() || reason.isNull()) || !drops.isDouble() || !share.isDouble())
        return std::nullopt;
    const std::optional<Phase> phase = StatusJson::phaseOfKey(state.toString());
    const QDateTime sinceTime = QDateTime::fromString(since.toString(), Qt::ISODate);
    // An unknown state key, an unreadable time, negative drops, or a share outside 0 to 1 rejects
    // the whole account.
    if (!phase || !sinceTime.isValid() || drops.toDouble() < 0 || share.toDouble() < 0 || share.toDouble() > 1)
        return std::nullopt;
    AccountStatus account;
    account.name = name.toString();
    account.server = server.toString();
    account.phase = *phase;
    account.sinceEpochMs = sinceTime.toMSecsSinceEpoch();
    account.lastReason = reason.toString();
    account.drops = drops.toInt();
    account.inChannelShare = share.toDouble();
    return account;
}
} // namespace

namespace StatusJson {

const char* stateKey(Phase phase)
{
    for (const auto& [known, key] : kStateKeys) {
        if (known == phase)
            return key;
    }
    // Only reached for a phase missing from the table; the fallback keeps the answer readable.
    return "stopped";
}

std::optional<Phase> phaseOfKey(const QString& key)
{
    for (const auto& [phase, known] : kStateKeys) {
        if (key == QLatin1String(known))
            return phase;
    }
    return std::nullopt;
}

QJsonObject copyObject(const CopyStatus& copy, const QTimeZone& zone)
{
    QJsonObject object{{QStringLiteral("pid"), copy.pid}, {QStringLiteral("answering"), copy.answered}};
    if (!copy.answered)
        return object;
    object.insert(QStringLiteral("mode"),
                  copy.mode == CopyStatus::Mode::kWindow ? QStringLiteral("window") : QStringLiteral("headless"));
    object.insert(QStringLiteral("config"), textOrNull(copy.configFile));
    QJsonArray accounts;
    for (const AccountStatus& account : copy.accounts)
        accounts.append(accountObject(account, zone));
    object.insert(QStringLiteral("accounts"), accounts);
    return object;
}

std::optional<CopyStatus> copyFromObject(const QJsonObject& object)
{
    const QJsonValue pid = object.value(QLatin1String("pid"));
    const QJsonValue mode = object.value(QLatin1String("mode"));
    const QJsonValue config = object.value(QLatin1String("config"));
    const QJsonValue accounts = object.value(QLatin1String("accounts"));
    if (!pid.isDouble() || !mode.isString() || !(config.isString() || config.isNull()) || !accounts.isArray())
        return std::nullopt;
    CopyStatus copy;
    // The pid arrives as a double and is truncated to an integer.
    copy.pid = qint64(pid.toDouble());
    copy.answered = true;
    if (mode.toString() == QLatin1String("window"))
        copy.mode = CopyStatus::Mode::kWindow;
    else if (mode.toString() == QLatin1String("headless"))
        copy.mode = CopyStatus::Mode::kHeadless;
    else
        return std::nullopt;
    copy.configFile = config.toString();
    for (const QJsonValue& value : accounts.toArray()) {
        const std::optional<AccountStatus> account = accountFromObject(value.toObject());
        // toObject on a non-object gives an empty object, which accountFromObject already rejects
        // for lacking a name; the isObject test states the rule outright. One bad account rejects
        // the whole copy.
        if (!value.isObject() || !account)
            return std::nullopt;
        copy.accounts.append(*account);
    }
    return copy;
}

QByteArray reportJson(const StatusReport& report, const QTimeZone& zone)
{
    QJsonArray copies;
    for (const CopyStatus& copy : report.copies)
        copies.append(copyObject(copy, zone));
    return QJsonDocument(QJsonObject{{QStringLiteral("copies"), copies}}).toJson(QJsonDocument::Indented);
}

} // namespace StatusJson
