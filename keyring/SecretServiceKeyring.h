#pragma once
// The desktop keyring through QtKeychain, which reaches the Secret Service (gnome-keyring,
// KWallet) on the session bus. Lives in the keyring module only, the one place that links
// QtKeychain and QtDBus.
#include "secrets/Keyring.h"

class SecretServiceKeyring final : public Keyring {
public:
    void read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done) override;
    void write(const QByteArray& key, const QByteArray& password, QObject* context,
               std::function<void(const QByteArray& error)> done) override;
    void remove(const QByteArray& key, QObject* context, std::function<void(const QByteArray& error)> done) override;
    // No session bus, or no program on it that owns or can be started for
    // org.freedesktop.secrets.
    QByteArray secretServiceProblem() override;
};
