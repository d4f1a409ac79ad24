#pragma once
// The name a password is kept under outside Config.ini: "<account>@<server>", the
// account and the Server value as Config.ini writes them, so that one account on two
// servers keeps two passwords. The same name is the keyring's key and the credential's
// file name.
#include <QByteArray>
#include <QByteArrayView>

QByteArray secretKey(QByteArrayView account, QByteArrayView server);

// Whether key can name a file inside the credentials folder and nothing else: not
// empty, no longer than a file name may be, no '/' or NUL, and neither "." nor "..".
bool isCredentialFileName(QByteArrayView key);
