/*
 * Serves Keyring requests by forwarding them to a keyring made by a module loaded on demand.
 * loaded() loads the module only while no keyring is held, so each request made without one tries
 * again and replaces the recorded failures. Without a keyring, read, write and remove still answer
 * through the event loop with notLoadedText, just as a loaded keyring answers later.
 */
#include "app/KeyringModule.h"

#include "app/ProgramModule.h"

#include <QObject>

namespace {
// As a keyring's would, the answer comes from the event loop, and not to a context that
// is gone by then.
void answerLater(QObject* context, std::function<void()> answer)
{
    // Queued, so the answer arrives from the event loop after the call returns, and is discarded
    // if context is destroyed first.
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}
} // namespace

KeyringModule::KeyringModule() = default;

KeyringModule::~KeyringModule() = default;

Keyring* KeyringModule::loaded()
{
    if (!m_keyring) {
        const ProgramModule::Loaded module = ProgramModule::load(QLatin1String(kFileName), kModuleEntryPoint);
        if (module.entryPoint)
            m_keyring.reset(reinterpret_cast<MakeFromModule>(module.entryPoint)());
        // Overwritten at every attempt, so the message names only the latest one's failures.
        m_failures = module.failures;
    }
    return m_keyring.get();
}

QByteArray KeyringModule::notLoadedText() const
{
    return "no desktop keyring: its module " + QByteArray(kFileName) + " could not be loaded (tried " +
           m_failures.join(QStringLiteral("; ")).toLocal8Bit() + ")";
}

void KeyringModule::read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done)
{
    if (Keyring* keyring = loaded())
        return keyring->read(key, context, std::move(done));
    answerLater(context, [done = std::move(done), miss = notLoadedText()] { done(Answer{false, {}, miss}); });
}

void KeyringModule::write(const QByteArray& key, const QByteArray& password, QObject* context,
                          std::function<void(const QByteArray& error)> done)
{
    if (Keyring* keyring = loaded())
        return keyring->write(key, password, context, std::move(done));
    answerLater(context, [done = std::move(done), error = notLoadedText()] { done(error); });
}

void KeyringModule::remove(const QByteArray& key, QObject* context, std::function<void(const QByteArray& error)> done)
{
    if (Keyring* keyring = loaded())
        return keyring->remove(key, context, std::move(done));
    answerLater(context, [done = std::move(done), error = notLoadedText()] { done(error); });
}

QByteArray KeyringModule::secretServiceProblem()
{
    if (Keyring* keyring = loaded())
        return keyring->secretServiceProblem();
    return notLoadedText();
}
