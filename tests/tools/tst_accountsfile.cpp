// AccountsFile: the chat server's accounts, read from "name password" lines.
#include "tools/chatserver/AccountsFile.h"

#include <QTemporaryDir>
#include <QTest>

// Unit tests of AccountsFile::parse and AccountsFile::read, run without an application object.
class tst_AccountsFile : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void errorsNameNoPassword();
    void readsFile();
};

void tst_AccountsFile::parses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArrayList>("passwords");
    // The names and passwords columns run in parallel, one entry per expected account, in file
    // order.
    QTest::newRow("two accounts") << QByteArray("IdlerOne secret\nIdlerTwo hunter2\n")
                                  << QByteArrayList{"IdlerOne", "IdlerTwo"} << QByteArrayList{"secret", "hunter2"};
    // The name ends at the first blank and only that one separator is dropped, so "IdlerOne  pass
    // with  blanks \r\n" leaves " pass with  blanks ", with the inner and trailing blanks kept and
    // only CR LF removed.
    QTest::newRow("password with blanks") << QByteArray("IdlerOne  pass with  blanks \r\n")
                                          << QByteArrayList{"IdlerOne"} << QByteArrayList{" pass with  blanks "};
    QTest::newRow("tab separates") << QByteArray("IdlerOne\tsecret") << QByteArrayList{"IdlerOne"}
                                   << QByteArrayList{"secret"};
    // Blank lines and lines whose first non-blank is # are skipped, but a # inside a value stays:
    // "A b#c" gives password "b#c".
    QTest::newRow("comments and blank lines")
        << QByteArray("# accounts\n\n   \n  # indented\nA b#c\n") << QByteArrayList{"A"} << QByteArrayList{"b#c"};
    // A name on its own is an account with an empty password, not an error.
    QTest::newRow("no password") << QByteArray("Lonely\n") << QByteArrayList{"Lonely"} << QByteArrayList{""};
    // Bytes that are not UTF-8 pass through unchanged in both name and password.
    QTest::newRow("bytes kept") << QByteArray("Caf\xe9 p\xc3\xa4ss\n") << QByteArrayList{"Caf\xe9"}
                                << QByteArrayList{"p\xc3\xa4ss"};
}

void tst_AccountsFile::parses()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, passwords);
    const AccountsFile file = AccountsFile::parse(text);
    QVERIFY(file.errors.isEmpty());
    QCOMPARE(file.accounts.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(file.accounts.at(i).name, names.at(i));
        QCOMPARE(file.accounts.at(i).password, passwords.at(i));
    }
}

void tst_AccountsFile::errorsNameNoPassword()
{
    const AccountsFile file = AccountsFile::parse("ok fine\n topsecret leading blank\n");
    QCOMPARE(file.accounts.size(), 1);
    QCOMPARE(file.errors.size(), 1);
    QVERIFY(file.errors.first().contains(QLatin1String("line 2")));
    QVERIFY(!file.errors.first().contains(QLatin1String("topsecret")));
}

void tst_AccountsFile::readsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("accounts.txt"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("IdlerOne secret\n");
    out.close();
    // value(0) returns an empty account when the list is empty, so a failed read fails the compare
    // instead of crashing.
    QCOMPARE(AccountsFile::read(path).accounts.value(0).password, QByteArray("secret"));

    // A missing file yields no accounts and exactly one error.
    const AccountsFile missing = AccountsFile::read(dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(missing.accounts.isEmpty());
    QCOMPARE(missing.errors.size(), 1);
}

QTEST_APPLESS_MAIN(tst_AccountsFile)
#include "tst_accountsfile.moc"
