// The rules that need no keyring: the key a password is kept under, which keys may name
// a credential file, what a stored secret must be to be sent, and the order of the places.
#include "secrets/PasswordPlaces.h"
#include "secrets/SecretKey.h"
#include "secrets/SecretText.h"

#include <QTest>

// Registers PasswordPlace with Qt's meta-type system, so that a QList of it can be a data column
// in placesInOrder_data and be fetched with QFETCH in placesInOrder.
Q_DECLARE_METATYPE(PasswordPlace)

class TestSecretRules : public QObject {
    Q_OBJECT
private slots:
    // The rows pin secretKey as account, then '@', then server, byte for byte. Case is not folded,
    // and a port or IPv6 brackets are not stripped, so "idlerOne" and "IdlerOne" would be kept
    // under different keys.
    void keyIsAccountAtServerAsWritten_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("address") << QByteArray("IdlerOne") << QByteArray("192.0.2.10")
                                 << QByteArray("IdlerOne@192.0.2.10");
        QTest::newRow("case and port kept")
            << QByteArray("idlerOne") << QByteArray("Chat.Example:6113") << QByteArray("idlerOne@Chat.Example:6113");
        QTest::newRow("IPv6 with port") << QByteArray("A") << QByteArray("[2001:db8::1]:6113")
                                        << QByteArray("A@[2001:db8::1]:6113");
        // Two null parts still give the one-byte key "@".
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray("@");
    }
    void keyIsAccountAtServerAsWritten()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, key);
        QCOMPARE(secretKey(account, server), key);
    }

    // The rows allow a key as a credential file name only if it has 1 to 255 bytes, is not "." or
    // "..", and holds no '/' and no NUL byte. The 255/256 pair marks the length bound exactly.
    void credentialFileNames_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain key") << QByteArray("IdlerOne@192.0.2.10") << true;
        // Dots are refused only when they are the whole name, so ".." at either end of a longer
        // key is still one plain file name.
        QTest::newRow("dots inside") << QByteArray("..a@..") << true;
        QTest::newRow("255 bytes") << QByteArray(255, 'a') << true;
        QTest::newRow("256 bytes") << QByteArray(256, 'a') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("dot") << QByteArray(".") << false;
        QTest::newRow("dot dot") << QByteArray("..") << false;
        QTest::newRow("up and out") << QByteArray("../../etc/passwd@x") << false;
        // A '/' anywhere, not only at the start, would make the key a path rather than a name in
        // the folder.
        QTest::newRow("into a folder") << QByteArray("a@host/x") << false;
        QTest::newRow("absolute") << QByteArray("/etc/shadow") << false;
        // The explicit length 5 is needed because the const char* constructor stops at the NUL,
        // which would give "a@b" and test nothing.
        QTest::newRow("NUL") << QByteArray("a@b\0c", 5) << false;
    }
    void credentialFileNames()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, allowed);
        QCOMPARE(isCredentialFileName(key), allowed);
    }

    // The rows show parse taking at most one trailing LF or CR LF. Whatever is left is refused if
    // it is empty, longer than 127 bytes, or holds a CR, LF or NUL. Leading and trailing blanks
    // are kept. An empty problem means the password may be sent.
    void secretText_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("problem");
        QTest::newRow("as it is") << QByteArray("s3cr=t pw") << QByteArray("s3cr=t pw") << QByteArray();
        QTest::newRow("LF at the end") << QByteArray("pw-one\n") << QByteArray("pw-one") << QByteArray();
        QTest::newRow("CR LF at the end") << QByteArray("pw-one\r\n") << QByteArray("pw-one") << QByteArray();
        // Only one LF is removed, which leaves "pw\n"; the remaining break refuses the whole
        // secret.
        QTest::newRow("only one line end taken")
            << QByteArray("pw\n\n") << QByteArray() << QByteArray("it holds a line break or a NUL byte");
        QTest::newRow("blanks kept") << QByteArray(" pw ") << QByteArray(" pw ") << QByteArray();
        // The line end is removed before the length is checked, so 127 bytes plus a LF (128 in
        // all) passes, while 128 bytes with no line end fails.
        QTest::newRow("127 bytes") << QByteArray(127, 'x') + "\n" << QByteArray(127, 'x') << QByteArray();
        QTest::newRow("128 bytes") << QByteArray(128, 'x') << QByteArray() << QByteArray("it is longer than 127 bytes");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray("it is empty");
        // A lone LF is stripped to nothing, so the secret is reported as empty rather than as
        // holding a line break.
        QTest::newRow("only a line end") << QByteArray("\n") << QByteArray() << QByteArray("it is empty");
        QTest::newRow("two lines") << QByteArray("pw\nQUIT") << QByteArray()
                                   << QByteArray("it holds a line break or a NUL byte");
        QTest::newRow("CR inside") << QByteArray("p\rw") << QByteArray()
                                   << QByteArray("it holds a line break or a NUL byte");
        // As with the NUL row above, the explicit length keeps the bytes after the NUL.
        QTest::newRow("NUL inside") << QByteArray("p\0w", 3) << QByteArray()
                                    << QByteArray("it holds a line break or a NUL byte");
    }
    void secretText()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, problem);
        // In every row where problem is set, password is empty, so a refused secret never yields
        // part of a password.
        const SecretText text = SecretText::parse(secret);
        QCOMPARE(text.password, password);
        QCOMPARE(text.problem, problem);
    }

    // Each PlaceStep pairs a place with the reason it gave no password, and an empty reason marks
    // the place the password was taken from or last asked. Config.ini is always asked first; only
    // when it has no password do Credential and then Keyring follow.
    void placesInOrder_data()
    {
        QTest::addColumn<bool>("configHasPassword");
        QTest::addColumn<bool>("credentialsFolderSet");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QList<PasswordPlace>>("places");
        QTest::addColumn<QList<QByteArray>>("skipped");
        using P = PasswordPlace;
        QTest::newRow("Config.ini's wins, nothing else asked")
            << true << true << QByteArray("a@b") << QList<P>{P::ConfigIni} << QList<QByteArray>{""};
        QTest::newRow("credential before keyring")
            << false << true << QByteArray("a@b") << QList<P>{P::ConfigIni, P::Credential, P::Keyring}
            << QList<QByteArray>{"no Password in Config.ini", "", ""};
        QTest::newRow("no credentials folder")
            << false << false << QByteArray("a@b") << QList<P>{P::ConfigIni, P::Credential, P::Keyring}
            << QList<QByteArray>{"no Password in Config.ini",
                                 "no systemd credential ($CREDENTIALS_DIRECTORY is not set)", ""};
        // The '/' in "../x@b" fails isCredentialFileName, so no file is opened, and the key
        // appears quoted in the Credential step's reason.
        QTest::newRow("a key that leaves the folder is not read")
            << false << true << QByteArray("../x@b") << QList<P>{P::ConfigIni, P::Credential, P::Keyring}
            << QList<QByteArray>{"no Password in Config.ini",
                                 "no systemd credential (\"../x@b\" cannot name a file in its folder)", ""};
    }
    void placesInOrder()
    {
        QFETCH(bool, configHasPassword);
        QFETCH(bool, credentialsFolderSet);
        QFETCH(QByteArray, key);
        QFETCH(QList<PasswordPlace>, places);
        QFETCH(QList<QByteArray>, skipped);
        QList<PasswordPlace> gotPlaces;
        QList<QByteArray> gotSkipped;
        // Collects places and reasons in step order, so the comparisons check both the order and
        // the count of steps.
        for (const PlaceStep& step : passwordPlaces(configHasPassword, credentialsFolderSet, key)) {
            gotPlaces.append(step.place);
            gotSkipped.append(step.skipped);
        }
        QCOMPARE(gotPlaces, places);
        QCOMPARE(gotSkipped, skipped);
    }

    // passwordNotFoundText joins the reasons with "; ", ends them with ". " and adds that the
    // empty password is sent.
    void notFoundLineNamesEveryPlace()
    {
        QCOMPARE(passwordNotFoundText("IdlerTwo", "192.0.2.10", {"no Password in Config.ini", "no credential", "none"}),
                 QByteArray("No password for IdlerTwo on 192.0.2.10: no Password in Config.ini; no credential; none. "
                            "The empty password is sent."));
    }
};

// No QCoreApplication is created, as every function tested here is a plain function of its
// arguments.
QTEST_APPLESS_MAIN(TestSecretRules)
#include "tst_secretrules.moc"
