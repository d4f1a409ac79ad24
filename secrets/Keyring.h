#pragma once
// The desktop keyring, through QtKeychain, which reaches the Secret Service
// (gnome-keyring, KWallet) on the session bus: passwords kept under the service name
// kServiceName and a key (SecretKey.h). Every request is asynchronous: its answer comes
// from the event loop, which goes on meanwhile, so that a keyring that asks the user to
// unlock it, or never answers, keeps nothing else waiting.
#include <QByteArray>

#include <functional>

class QObject;

class Keyring {
public:
    static constexpr char kServiceName[] = "vexalone";

    struct Answer {
        bool found = false;
        QByteArray secret; // as the keyring holds it (SecretText parses it)
        QByteArray miss;   // when not found: why, for the user
    };

    virtual ~Keyring() = default;

    // Each request is owned by its context. QtKeychain cannot take a request back, so a
    // context must outlive the event loop that could still bring the answer, as the
    // program's look-up does.
    // done gets the secret kept under key.
    virtual void read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done);
    // done gets an empty text once the keyring holds password under key (replacing what it
    // held), or what went wrong.
    void write(const QByteArray& key, const QByteArray& password, QObject* context,
               std::function<void(const QByteArray& error)> done);
    // done gets an empty text once the keyring holds nothing under key, or what went wrong.
    void remove(const QByteArray& key, QObject* context, std::function<void(const QByteArray& error)> done);

    // Why no Secret Service can be reached: no session bus, or no program on it that owns
    // or can be started for org.freedesktop.secrets. Empty when one can. Waits for the
    // bus's answer, so only for a run that has nothing else to do.
    static QByteArray secretServiceProblem();
};
