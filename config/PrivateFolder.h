#pragma once
// A folder of the program's own under the user's XDG folders, such as the state folder
// that holds the session logs and the account locks: created with mode 0700 when missing,
// together with any missing parent (as the XDG base directory rules ask), and made
// private again when found open to others. Folders that exist already above it are left
// as they are: they may be the user's home or someone else's.
#include <QByteArray>

// False, with errno set, when the folder cannot be created or made private.
bool makePrivateFolder(const QByteArray& path);
