#pragma once
// The password in a systemd credential: the file named by the key in the folder that
// $CREDENTIALS_DIRECTORY names, which systemd fills from LoadCredential= and
// LoadCredentialEncrypted= and lets only the service read. Reading a small local file
// cannot keep the event loop waiting, and opening it never blocks, whatever stands there.
#include <QByteArray>
#include <QByteArrayView>

struct CredentialFile {
    QByteArray password;
    bool found = false;
    QByteArray miss; // when not found: why, for the user

    // The folder as the environment gives it; empty when unset.
    static QByteArray folderFromEnvironment();
    // key must pass isCredentialFileName().
    static CredentialFile read(const QByteArray& folder, const QByteArray& key);
};
