/*
 * Builds the "account@server" key and checks that it names exactly one file inside the credentials
 * folder.
 */
#include "secrets/SecretKey.h"

namespace {
// NAME_MAX of Linux file systems.
constexpr qsizetype kMaxFileNameBytes = 255;
} // namespace

QByteArray secretKey(QByteArrayView account, QByteArrayView server)
{
    return account.toByteArray() + '@' + server.toByteArray();
}

bool isCredentialFileName(QByteArrayView key)
{
    if (key.isEmpty() || key.size() > kMaxFileNameBytes)
        return false;
    // Either would name a folder, not a file in it.
    if (key == "." || key == "..")
        return false;
    return !key.contains('/') && !key.contains('\0');
}
