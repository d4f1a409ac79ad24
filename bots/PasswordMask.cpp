#include "bots/PasswordMask.h"

#include <algorithm>

PasswordMask::PasswordMask(const QList<QByteArray>& passwords)
{
    for (const QByteArray& bytes : passwords) {
        if (!canMask(bytes))
            continue;
        Password p{bytes, std::vector<qsizetype>(size_t(bytes.size()) + 1, 0)};
        qsizetype k = 0;
        for (qsizetype i = 1; i < bytes.size(); ++i) {
            while (k > 0 && bytes[i] != bytes[k])
                k = p.border[size_t(k)];
            if (bytes[i] == bytes[k])
                ++k;
            p.border[size_t(i) + 1] = k;
        }
        m_passwords.push_back(std::move(p));
    }
}

qsizetype PasswordMask::scan(const Password& password, QByteArrayView text, std::vector<qsizetype>* ends)
{
    const QByteArray& bytes = password.bytes;
    qsizetype matched = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (matched == bytes.size())
            matched = password.border[size_t(matched)];
        while (matched > 0 && text[i] != bytes[matched])
            matched = password.border[size_t(matched)];
        if (text[i] == bytes[matched])
            ++matched;
        if (matched == bytes.size() && ends)
            ends->push_back(i + 1);
    }
    return matched;
}

QByteArray PasswordMask::apply(QByteArrayView text) const
{
    // For each position, how far the hidden run that starts there reaches; filled only
    // once a password is found, so that text without one costs no more than the scan.
    std::vector<qsizetype> hideUntil;
    std::vector<qsizetype> ends;
    for (const Password& password : m_passwords) {
        ends.clear();
        scan(password, text, &ends);
        if (ends.empty())
            continue;
        if (hideUntil.empty())
            hideUntil.assign(size_t(text.size()), 0);
        for (qsizetype end : ends) {
            qsizetype& until = hideUntil[size_t(end - password.bytes.size())];
            until = std::max(until, end);
        }
    }
    if (hideUntil.empty())
        return text.toByteArray();
    QByteArray shown;
    shown.reserve(text.size());
    qsizetype hiddenTo = 0; // the end of the hidden run the current byte is in, if any
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (hideUntil[size_t(i)] > hiddenTo) {
            if (i >= hiddenTo)
                shown.append(kMaskText);
            hiddenTo = hideUntil[size_t(i)];
        }
        if (i >= hiddenTo)
            shown.append(text[i]);
    }
    return shown;
}

bool PasswordMask::endsWithStartOfPassword(QByteArrayView text) const
{
    for (const Password& password : m_passwords) {
        // The longest prefix found at the end may be the whole password, shown masked;
        // a shorter prefix that also ends there is still a start cut off.
        qsizetype matched = scan(password, text, nullptr);
        if (matched == password.bytes.size())
            matched = password.border[size_t(matched)];
        if (matched > 0)
            return true;
    }
    return false;
}
