#pragma once
// Writes all of bytes to a file descriptor, going on after partial writes and
// interruptions. False when a write fails or writes nothing (errno then says why;
// ENOSPC for nothing written); how much went out before is not said.
#include <QByteArrayView>

bool writeAll(int fd, QByteArrayView bytes);
