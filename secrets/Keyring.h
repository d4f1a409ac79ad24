#pragma once
// The desktop keyring as the look-up and the password commands see it: passwords kept
// under the service name kServiceName and a key (SecretKey.h). Every request is
// asynchronous: its answer comes from the event loop, which goes on meanwhile, so that a
// keyring that asks the user to unlock it, or never answers, keeps nothing else waiting.
//
// Only an interface: the Secret Service behind it (QtKeychain over QtDBus) lives in a
// module of its own that the program loads only when a request comes, so that a start
// that needs no keyring maps neither library.
#include <QByteArray>

#include <functional>

class QObject;

class Keyring {
public:
    static constexpr char kServiceName[] = "vexalone";
    // The keyring module's one entry point, looked up by name: a new keyring, which the
    // caller owns. Module and executable are built together from one tree, so it hands
    // over a C++ object: no stable interface, and another build's module is not meant to
    // be loaded.
    static constexpr char kModuleEntryPoint[] = "vexalone_make_keyring";
    using MakeFromModule = Keyring* (*)();

    struct Answer {
        bool found = false;
        QByteArray secret; // as the keyring holds it (SecretText parses it)
        QByteArray miss;   // when not found: why, for the user
    };

    virtual ~Keyring() = default;

    // Each request is owned by its context. A request cannot be taken back, so a context
    // must outlive the event loop that could still bring the answer, as the program's
    // look-up does.
    // done gets the secret kept under key.
    virtual void read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done) = 0;
    // done gets an empty text once the keyring holds password under key (replacing what it
    // held), or what went wrong.
    virtual void write(const QByteArray& key, const QByteArray& password, QObject* context,
                       std::function<void(const QByteArray& error)> done) = 0;
    // done gets an empty text once the keyring holds nothing under key, or what went wrong.
    virtual void remove(const QByteArray& key, QObject* context, std::function<void(const QByteArray& error)> done) = 0;

    // Why no keyring can be reached: no session bus, no program on it that owns or can be
    // started for the Secret Service, or no way to talk to one at all. Empty when one can.
    // Waits for the bus's answer, so only for a run that has nothing else to do.
    virtual QByteArray secretServiceProblem() = 0;
};
