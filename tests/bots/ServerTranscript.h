#pragma once
// The recorded server transcript of a login and some channel traffic (tests/data), as the
// bytes a client receives, and the events the program must see in it.
#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QTest>

inline QByteArray serverTranscript()
{
    QFile file(QFINDTESTDATA("../data/server_transcript.txt"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("server_transcript.txt not found");
    return file.readAll();
}

// The 1019 messages of the transcript, in order. The 1005 line that talks "1019" and the
// 1018 line with quotes inside are not among them.
inline QByteArrayList transcriptServerErrors()
{
    return {"Hello IdlerOne, welcome to Local Test Server!", "That user is not logged on.",
            "Your message quota has been exceeded!"};
}
