/*
 * Draws passwords of "pw." plus 24 characters picked with the system random generator, and keeps
 * each one in a list parallel to its label, which leakIn scans.
 */
#include "RunSecrets.h"

#include <QRandomGenerator>

namespace {
constexpr int kRandomChars = 24;
} // namespace

QByteArray RunSecrets::fresh(const QString& label)
{
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QByteArray password = "pw.";
    for (int i = 0; i < kRandomChars; ++i)
        password += kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
    m_passwords.append(password);
    m_labels.append(label);
    return password;
}

QString RunSecrets::leakIn(const QByteArray& text, const QString& where) const
{
    for (qsizetype i = 0; i < m_passwords.size(); ++i) {
        // Only the first password found is named, even when several occur.
        if (text.contains(m_passwords[i]))
            return QStringLiteral("%1 appears in %2").arg(m_labels[i], where);
    }
    return QString();
}
