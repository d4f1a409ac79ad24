/*
 * Lays out the password places as steps, each marked looked-at or skipped with a reason, and joins
 * the collected misses into the not-found line.
 */
#include "secrets/PasswordPlaces.h"

#include "secrets/SecretKey.h"

QList<PlaceStep> passwordPlaces(bool configHasPassword, bool credentialsFolderSet, QByteArrayView key)
{
    if (configHasPassword)
        return {{PasswordPlace::ConfigIni, {}}};
    QByteArray credentialSkipped;
    if (!credentialsFolderSet)
        credentialSkipped = "no systemd credential ($CREDENTIALS_DIRECTORY is not set)";
    else if (!isCredentialFileName(key))
        credentialSkipped = "no systemd credential (\"" + key.toByteArray() + "\" cannot name a file in its folder)";
    // Keyring is never skipped, so it always ends the list; the credential step is skipped only
    // when credentialSkipped is set.
    return {{PasswordPlace::ConfigIni, "no Password in Config.ini"},
            {PasswordPlace::Credential, credentialSkipped},
            {PasswordPlace::Keyring, {}}};
}

QByteArray passwordNotFoundText(QByteArrayView account, QByteArrayView server, const QList<QByteArray>& misses)
{
    QByteArray text = "No password for " + account.toByteArray() + " on " + server.toByteArray() + ": ";
    // Misses "x" and "y" give "x; y", no separator before the first.
    for (qsizetype i = 0; i < misses.size(); ++i)
        text += (i > 0 ? "; " : "") + misses[i];
    return text + ". The empty password is sent.";
}
