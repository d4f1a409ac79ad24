/*
 * Implements the Keyring interface with QtKeychain jobs under one service name, and turns each
 * job's outcome into the answer or error text its callback expects. Each operation builds a job,
 * hands it to startJob() for parenting, key and start, and reports from the finished signal.
 * secretServiceProblem() instead checks the session bus synchronously.
 */
#include "keyring/SecretServiceKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QString>

#include <qt6keychain/keychain.h>

namespace {
const QString kSecretServiceBusName = QStringLiteral("org.freedesktop.secrets");

QByteArray errorText(const QKeychain::Job& job)
{
    // Error texts are passed on as UTF-8 bytes.
    return job.errorString().toUtf8();
}

// Non-UTF-8 bytes could not come back as they were as text; the keyring then keeps them
// as binary data, which QtKeychain reads back either way.
void setSecret(QKeychain::WritePasswordJob& job, const QByteArray& password)
{
    const QString text = QString::fromUtf8(password);
    // Bytes that decode and re-encode unchanged are valid UTF-8; invalid bytes decode to U+FFFD
    // and fail the comparison.
    if (text.toUtf8() == password)
        job.setTextData(text);
    else
        job.setBinaryData(password);
}

void startJob(QKeychain::Job* job, const QByteArray& key, QObject* context,
              std::function<void(QKeychain::Job&)> finished)
{
    // QtKeychain deletes a job once it has finished. One still waiting (a keyring that never
    // answers) goes with its context, which keeps it reachable until then.
    job->setParent(context);
    job->setAutoDelete(true);
    // No fallback to storing the secret unencrypted outside the keyring; the job fails instead.
    job->setInsecureFallback(false);
    job->setKey(QString::fromUtf8(key));
    // finished is delivered only while context lives.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [finished = std::move(finished)](QKeychain::Job* done) { finished(*done); });
    job->start();
}
} // namespace

void SecretServiceKeyring::read(const QByteArray& key, QObject* context, std::function<void(const Answer&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kServiceName));
    startJob(job, key, context, [key, done = std::move(done)](QKeychain::Job& finished) {
        Answer answer;
        if (finished.error() == QKeychain::NoError) {
            answer.found = true;
            // binaryData() is read whether text or binary data was written, which is what
            // setSecret() relies on.
            answer.secret = static_cast<QKeychain::ReadPasswordJob&>(finished).binaryData();
        } else if (finished.error() == QKeychain::EntryNotFound) {
            // A missing entry is reported as a miss naming the service and key, apart from keyring
            // errors.
            answer.miss = "nothing in the desktop keyring under " + QByteArray(kServiceName) + ", " + key;
        } else {
            answer.miss = "the desktop keyring gave no password for " + key + " (" + errorText(finished) + ")";
        }
        done(answer);
    });
}

void SecretServiceKeyring::write(const QByteArray& key, const QByteArray& password, QObject* context,
                                 std::function<void(const QByteArray& error)> done)
{
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(kServiceName));
    setSecret(*job, password);
    startJob(job, key, context, [done = std::move(done)](QKeychain::Job& finished) {
        done(finished.error() == QKeychain::NoError ? QByteArray() : errorText(finished));
    });
}

void SecretServiceKeyring::remove(const QByteArray& key, QObject* context,
                                  std::function<void(const QByteArray& error)> done)
{
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(kServiceName));
    startJob(job, key, context, [done = std::move(done)](QKeychain::Job& finished) {
        // Removing an entry that is not there counts as success.
        const bool gone = finished.error() == QKeychain::NoError || finished.error() == QKeychain::EntryNotFound;
        done(gone ? QByteArray() : errorText(finished));
    });
}

QByteArray SecretServiceKeyring::secretServiceProblem()
{
    // Blocking calls on the session bus, unlike the job-based operations.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QByteArray why = bus.lastError().message().toUtf8();
        return "no session bus" + (why.isEmpty() ? QByteArray() : " (" + why + ")");
    }
    const QDBusConnectionInterface* names = bus.interface();
    // A running owner or a service the bus can start on demand is enough; an error reply reads as
    // false or as an empty list.
    if (names->isServiceRegistered(kSecretServiceBusName).value() ||
        names->activatableServiceNames().value().contains(kSecretServiceBusName))
        return {};
    return "no Secret Service (org.freedesktop.secrets) on the session bus";
}
