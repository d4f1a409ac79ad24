/*
 * Drops one line end, then reports the first rule the rest breaks.
 */
#include "secrets/SecretText.h"

SecretText SecretText::parse(QByteArrayView secret)
{
    // Only one line end is dropped: "pw\n\n" keeps an LF and is refused for a line break.
    if (secret.endsWith("\r\n"))
        secret.chop(2);
    else if (secret.endsWith('\n'))
        secret.chop(1);
    SecretText text;
    if (secret.isEmpty())
        text.problem = "it is empty";
    else if (secret.size() > kMaxPasswordBytes)
        text.problem = "it is longer than 127 bytes";
    else if (secret.contains('\r') || secret.contains('\n') || secret.contains('\0'))
        text.problem = "it holds a line break or a NUL byte";
    else
        text.password = secret.toByteArray();
    return text;
}
