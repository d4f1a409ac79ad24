#pragma once
// How bytes become pane characters: valid UTF-8 is decoded as UTF-8 and every
// byte that is not part of a valid sequence is taken as Latin-1, so no byte a
// server sends is lost or turned into markup.
#include <QByteArrayView>
#include <QString>

QString decodePaneBytes(QByteArrayView bytes);

// Characters as the pane counts them: Unicode code points, so CR LF is two.
int paneCharCount(const QString& text);
