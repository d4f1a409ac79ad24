#pragma once
// Where an account's password comes from, in order: Config.ini's Password when it has
// one (as it always was, and then nothing else is asked); else the service's systemd
// credential named by the key, when systemd gave the service a credentials folder;
// else the desktop keyring. The first place that has one wins.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

enum class PasswordPlace { ConfigIni, Credential, Keyring };

struct PlaceStep {
    PasswordPlace place;
    QByteArray skipped; // why this place is passed over, for the user; empty: it is looked at
};

QList<PlaceStep> passwordPlaces(bool configHasPassword, bool credentialsFolderSet, QByteArrayView key);

// The one line that says the password was found nowhere: each place's miss, in order.
QByteArray passwordNotFoundText(QByteArrayView account, QByteArrayView server, const QList<QByteArray>& misses);
