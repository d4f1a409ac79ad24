#pragma once
// Passwords drawn afresh for each run: long and random, so that finding one in
// any output can only mean that it was printed there, never a coincidence.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

class RunSecrets {
public:
    // A new password, remembered under a label that a report may name (the
    // password itself is never put into a report).
    QByteArray fresh(const QString& label);
    // Empty when no remembered password occurs in text; else a sentence naming
    // whose password appears in where.
    QString leakIn(const QByteArray& text, const QString& where) const;
    QString leakIn(const QString& text, const QString& where) const { return leakIn(text.toUtf8(), where); }

private:
    QByteArrayList m_passwords;
    QStringList m_labels;
};
