#pragma once
// A keyring that records each read and answers only when the test says so, as a
// keyring that waits for the user to unlock it would.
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
