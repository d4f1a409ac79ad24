#pragma once
// What the user should know about the configuration file before it is used, each as one
// line: that only its first MiB is read (and which value, cut there, is left out), and that
// users other than its owner may open it, though it holds passwords (the advice ssh gives
// for a private key: chmod 600). Neither stops the file from being used.
#include <QByteArray>
#include <QList>
#include <QString>

QList<QByteArray> configFileNotices(const QString& path);
