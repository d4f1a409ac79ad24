#pragma once

// Reads the accounts that the chat server accepts from the text of an accounts file:
// one account per line, the name up to the first blank (space or tab) and the
// password after that blank, to the end of the line (it may hold blanks of its own;
// a line with no blank gives an empty password). Blank lines and lines whose first
// non-blank byte is '#' are skipped; a line end may be LF or CR LF. Bytes are kept
// as they are. Error texts name line numbers only, never a password.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct Account {
    QByteArray name;
    QByteArray password;
};

struct AccountsFile {
    QList<Account> accounts;
    QStringList errors;

    static AccountsFile parse(const QByteArray& text);
    // On a file that cannot be read, errors holds one text and accounts is empty.
    static AccountsFile read(const QString& path);
};
