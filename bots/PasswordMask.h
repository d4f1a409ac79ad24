#pragma once
// Hides passwords in server text before it is shown: every byte that belongs to an
// occurrence of one of the passwords is hidden, each occurrence showing as kMaskText and
// overlapping ones as one, so that no piece of a password is left in view where two
// overlap. Passwords shorter than kMinMaskedBytes are not hidden: their bytes are
// too likely to be ordinary text. Time is linear in the text's length plus the
// passwords'.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

class PasswordMask {
public:
    static constexpr qsizetype kMinMaskedBytes = 4;
    static constexpr char kMaskText[] = "****";

    PasswordMask() = default;
    // Any number of passwords; those that cannot be masked are left out.
    explicit PasswordMask(const QList<QByteArray>& passwords);

    static bool canMask(QByteArrayView password) { return password.size() >= kMinMaskedBytes; }

    bool isEmpty() const { return m_passwords.empty(); }
    // text with each run of password bytes replaced by kMaskText.
    QByteArray apply(QByteArrayView text) const;
    // Whether text ends with the first bytes (one or more, not all) of a password: text
    // cut there would show the start of it.
    bool endsWithStartOfPassword(QByteArrayView text) const;

private:
    struct Password {
        QByteArray bytes;
        // Knuth-Morris-Pratt: for each prefix length, the length of its longest proper
        // border, so that a search never steps back in the text.
        std::vector<qsizetype> border;
    };
    // The length of the longest prefix of password that text ends with, the whole
    // password included; ends, when not null, gets the end of every whole occurrence.
    static qsizetype scan(const Password& password, QByteArrayView text, std::vector<qsizetype>* ends);

    std::vector<Password> m_passwords;
};
