/*
 * Finds an account's password: first the credential file, read at once, then one keyring read per
 * key that later callers of the same key join. Misses from each place are gathered so one line can
 * name them all. Each distinct password found is remembered and signalled.
 */
#include "secrets/PasswordLookup.h"

#include "secrets/CredentialFile.h"
#include "secrets/PasswordPlaces.h"
#include "secrets/SecretKey.h"
#include "secrets/SecretText.h"

PasswordLookup::PasswordLookup(QByteArray credentialsFolder, Keyring& keyring, QObject* parent)
    : QObject(parent)
    , m_credentialsFolder(std::move(credentialsFolder))
    , m_keyring(keyring)
{}

PasswordLookup::~PasswordLookup() = default;

void PasswordLookup::lookUp(const QByteArray& account, const QByteArray& server, QObject* context, Done done)
{
    const QByteArray key = secretKey(account, server);
    // A look-up of a key whose keyring read is still out only joins that request; its misses are
    // already gathered, so the credential is not read again.
    if (auto waiting = m_keyringRequests.find(key); waiting != m_keyringRequests.end()) {
        waiting->waiters.append({context, std::move(done)});
        return;
    }
    Request request{account, server, {}, {{context, std::move(done)}}};
    // false: the caller asks only when Config.ini has no password, so that step's skip text always
    // opens the misses.
    for (const PlaceStep& step : passwordPlaces(false, !m_credentialsFolder.isEmpty(), key)) {
        if (!step.skipped.isEmpty()) {
            request.misses.append(step.skipped);
            continue;
        }
        if (step.place == PasswordPlace::Credential) {
            const CredentialFile credential = CredentialFile::read(m_credentialsFolder, key);
            if (credential.found) {
                remember(credential.password);
                // done was moved into the request; it is taken back to answer at once, and the
                // request is dropped, never stored.
                done = std::move(request.waiters.first().done);
                done(PasswordAnswer{true, credential.password, {}});
                return;
            }
            request.misses.append(credential.miss);
        }
    }
    // Stored by key so later look-ups join it; the callback carries only the key and finds the
    // request again by it.
    m_keyringRequests.insert(key, request);
    m_keyring.read(key, this, [this, key](const Keyring::Answer& answer) { keyringAnswered(key, answer); });
}

void PasswordLookup::keyringAnswered(const QByteArray& key, const Keyring::Answer& answer)
{
    // take removes the entry, so a later look-up of this key starts over with the credential.
    Request request = m_keyringRequests.take(key);
    PasswordAnswer result;
    if (answer.found) {
        const SecretText text = SecretText::parse(answer.secret);
        result.found = text.problem.isEmpty();
        result.password = text.password;
        if (!result.found)
            request.misses.append("the desktop keyring's password for " + key + " is not used: " + text.problem);
    } else {
        request.misses.append(answer.miss);
    }
    if (result.found)
        remember(result.password);
    else
        result.notFoundText = passwordNotFoundText(request.account, request.server, request.misses);
    for (const Waiter& waiter : request.waiters) {
        // A destroyed context leaves its QPointer null and its done is skipped; the other waiters
        // still get the answer.
        if (waiter.context)
            waiter.done(result);
    }
}

void PasswordLookup::remember(const QByteArray& password)
{
    // Keeps m_found free of duplicates, so passwordFound fires once for each distinct password.
    if (m_found.contains(password))
        return;
    m_found.append(password);
    emit passwordFound();
}
