#pragma once
// The desktop keyring as the executable holds it: the module that reaches the Secret
// Service (QtKeychain and QtDBus, which a start that never asks the keyring must not map)
// is loaded at the first request and then serves every request of the program. A module
// that cannot be loaded leaves that request without a keyring, which says so, naming each
// path tried and why it failed; the next request tries again, so that a module put in
// place since (or a re-read Config.ini) needs no restart. One object for the whole
// program, owned by its start-up (ProgramStart), which hands it to the password look-up.
#include "secrets/Keyring.h"

#include <QStringList>

#include <memory>

class KeyringModule final : public Keyring {
public:
    static constexpr char kFileName[] = VEX_KEYRING_MODULE_FILE;

    KeyringModule();
    ~KeyringModule() override;

    // Without the module: not found, and the miss says that there is no keyring and why.
    void read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done) override;
    // Without the module: done gets the reason at once.
    void write(const QByteArray& key, const QByteArray& password, QObject* context,
               std::function<void(const QByteArray& error)> done) override;
    void remove(const QByteArray& key, QObject* context, std::function<void(const QByteArray& error)> done) override;
    // Without the module: why it could not be loaded.
    QByteArray secretServiceProblem() override;

private:
    // The module's keyring, loaded at the first call; null when it cannot be.
    Keyring* loaded();
    // "no desktop keyring: its module ... could not be loaded (tried ...)"
    QByteArray notLoadedText() const;

    std::unique_ptr<Keyring> m_keyring;
    QStringList m_failures;
};
