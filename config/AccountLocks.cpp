#include "config/AccountLocks.h"

#include "config/PrivateFolder.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace {
// Well within the 255 bytes that file systems allow for a name.
constexpr qsizetype kMaxReadableNameBytes = 200;

bool keptAsIs(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Every byte but letters, digits, '.', '_' and '-' as %XX, so that no two values give one
// text and none holds '/' or '@'. A leading '.' is escaped too: no hidden file.
QByteArray escaped(const QByteArray& value)
{
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (keptAsIs(c) && !(i == 0 && c == '.'))
            text += c;
        else
            text += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    return text;
}
} // namespace

QString AccountLocks::fileName(const QByteArray& account, const QByteArray& server)
{
    const QByteArray readable = escaped(account.toLower()) + '@' + escaped(server);
    if (readable.size() <= kMaxReadableNameBytes)
        return QString::fromLatin1(readable + ".lock");
    // Too long to read anyway: a digest, which holds no '@' and so meets no readable name.
    const QByteArray digest =
        QCryptographicHash::hash(account.toLower() + '\0' + server, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1("account-" + digest + ".lock");
}

AccountLocks::AccountLocks(QString folder) : m_folder(std::move(folder))
{}

AccountLocks::~AccountLocks() = default;

AccountLocks::Result AccountLocks::acquire(BotSlot slot, const QByteArray& account, const QByteArray& server)
{
    SlotLock& mine = m_slots.at(slot);
    const QByteArray lowerAccount = account.toLower();
    if (mine.lock && mine.account == lowerAccount && mine.server == server)
        return {Outcome::Acquired, 0, {}};
    SlotLock wanted{lowerAccount, server, nullptr};
    Result result;
    if (account.isEmpty() || server.isEmpty()) {
        result.outcome = Outcome::NotNeeded;
    } else {
        for (const SlotLock& other : m_slots) {
            if (other.lock && other.account == lowerAccount && other.server == server)
                wanted.lock = other.lock;
        }
        if (wanted.lock) {
            result.outcome = Outcome::Acquired;
        } else if (!makePrivateFolder(QFile::encodeName(m_folder))) {
            result.outcome = Outcome::Unavailable;
            result.error =
                QStringLiteral("cannot create %1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            auto lock = std::make_shared<AccountLock>(m_folder + QLatin1Char('/') + fileName(account, server));
            switch (lock->acquire()) {
            case AccountLock::Outcome::Acquired:
                result.outcome = Outcome::Acquired;
                wanted.lock = std::move(lock);
                break;
            case AccountLock::Outcome::HeldByOther:
                result.outcome = Outcome::HeldByOther;
                result.ownerPid = lock->ownerPid();
                break;
            case AccountLock::Outcome::Unavailable:
                result.outcome = Outcome::Unavailable;
                result.error = lock->path() + QStringLiteral(": ") + lock->errorString();
                break;
            }
        }
    }
    // Refused, the slot keeps the account it had: a copy whose new account is held
    // elsewhere goes on with the old one, which no other copy may take meanwhile.
    if (result.outcome != Outcome::HeldByOther)
        mine = std::move(wanted);
    return result;
}

void AccountLocks::release(BotSlot slot)
{
    m_slots.at(slot) = SlotLock{};
}

void AccountLocks::releaseAll()
{
    for (BotSlot slot : kBotSlots)
        release(slot);
}
