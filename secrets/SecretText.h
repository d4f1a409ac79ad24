#pragma once
// A password as a credential file or the keyring holds it. One line end at its end is
// not part of it (`echo` and editors add one). What is left must fit where Config.ini's
// values fit and must not break the login line it is sent in: at most 127 bytes, no
// CR, LF or NUL. A secret that breaks these rules is refused whole, never cut.
#include <QByteArray>
#include <QByteArrayView>

struct SecretText {
    static constexpr qsizetype kMaxPasswordBytes = 127;

    QByteArray password;
    QByteArray problem; // why the secret cannot be used, in a few words; empty when it can

    static SecretText parse(QByteArrayView secret);
};
