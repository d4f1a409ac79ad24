/*
 * Turns the text of an accounts file into name and password pairs, plus line-numbered error texts.
 * read opens the file and passes all its bytes to parse. If the file cannot be opened, read
 * returns one error and no accounts.
 */
#include "AccountsFile.h"

#include <QFile>

AccountsFile AccountsFile::parse(const QByteArray& text)
{
    AccountsFile result;
    // Split on LF only; a CR left at the end is chopped next, so CR LF works too.
    const QByteArrayList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // Trimming only decides whether to skip the line; name and password come from the
        // untrimmed line.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        qsizetype blank = 0;
        while (blank < line.size() && line.at(blank) != ' ' && line.at(blank) != '\t')
            ++blank;
        const QByteArray name = line.left(blank);
        if (name.isEmpty()) {
            // Line numbers are one-based.
            result.errors.append(QStringLiteral("line %1: the name must start the line").arg(i + 1));
            continue;
        }
        // The password is everything after the first blank: "bob" gives an empty password, and
        // "bob  x" gives " x".
        result.accounts.append({name, blank < line.size() ? line.mid(blank + 1) : QByteArray()});
    }
    return result;
}

AccountsFile AccountsFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AccountsFile result;
        result.errors.append(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return result;
    }
    return parse(file.readAll());
}
