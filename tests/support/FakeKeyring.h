#pragma once
// A keyring that records each read and answers only when the test says so, as a
// keyring that waits for the user to unlock it would. The look-up only reads: anything
// else it asked of the keyring would be a fault, and ends the test.
#include "secrets/Keyring.h"

#include <QList>
#include <QObject>
#include <QPointer>

class FakeKeyring : public Keyring {
public:
    struct Read {
        QByteArray key;
        QPointer<QObject> context;
        std::function<void(const Answer&)> done;
    };

    void read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done) override
    {
        reads.append({key, context, std::move(done)});
    }
    void write(const QByteArray&, const QByteArray&, QObject*, std::function<void(const QByteArray&)>) override
    {
        qFatal("FakeKeyring: a look-up wrote to the keyring");
    }
    void remove(const QByteArray&, QObject*, std::function<void(const QByteArray&)>) override
    {
        qFatal("FakeKeyring: a look-up removed a password from the keyring");
    }
    QByteArray secretServiceProblem() override
    {
        qFatal("FakeKeyring: a look-up waited for the session bus");
        return {};
    }
    // Read i's answer, as QtKeychain gives it: not to a context that is gone.
    void answer(int i, const Answer& answer)
    {
        if (reads[i].context)
            reads[i].done(answer);
    }
    static Answer found(const QByteArray& secret) { return {true, secret, {}}; }
    static Answer missing(const QByteArray& miss) { return {false, {}, miss}; }

    QList<Read> reads;
};
