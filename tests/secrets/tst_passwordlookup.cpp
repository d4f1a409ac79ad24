// The look-up of a password that Config.ini leaves out: a credential in the folder systemd
// names is taken at once and the keyring is not asked; otherwise the keyring's answer is
// awaited, asked once per account however many wait, and given to no one who is gone; a
// key that could leave the credentials folder reads nothing outside it; every password
// found is kept for the masks; found nowhere, one line says where the look-up looked.
#include "FakeKeyring.h"
#include "secrets/PasswordLookup.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
// True only if the file opened and every byte was written; Truncate replaces earlier contents.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Each answer handed to collect's callback is appended to got, in the order it arrives.
struct Answers {
    QList<PasswordAnswer> got;
    PasswordLookup::Done collect()
    {
        return [this](const PasswordAnswer& answer) { got.append(answer); };
    }
};
} // namespace

class TestPasswordLookup : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. m_dir lives as long as the test object, so the credentials
    // folder is remade here for each test.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_credentials = m_dir.filePath(QStringLiteral("credentials"));
        QVERIFY(QDir().mkpath(m_credentials));
    }
    // Removes the folder after each test, so no credential file reaches the next test.
    void cleanup() { QVERIFY(QDir(m_credentials).removeRecursively()); }

    void credentialIsTakenAtOnceAndTheKeyringNotAsked()
    {
        // The file is named account@server; its trailing line end is dropped from the password.
        QVERIFY(writeFile(m_credentials + "/IdlerOne@192.0.2.10", "from-systemd\n"));
        FakeKeyring keyring;
        PasswordLookup lookup(QFile::encodeName(m_credentials), keyring);
        QSignalSpy found(&lookup, &PasswordLookup::passwordFound);
        Answers answers;
        QObject context;
        lookup.lookUp("IdlerOne", "192.0.2.10", &context, answers.collect());
        // The answer has arrived by the time lookUp returns.
        QCOMPARE(answers.got.size(), 1);
        QVERIFY(answers.got[0].found);
        QCOMPARE(answers.got[0].password, QByteArray("from-systemd"));
        QVERIFY(keyring.reads.isEmpty());
        QCOMPARE(found.size(), 1);
        QCOMPARE(lookup.foundPasswords(), QList<QByteArray>{"from-systemd"});
    }

    // Whatever keeps the credential from being used, the keyring is asked next, and the
    // line for a password found nowhere names both misses in order.
    void keyringAfterACredentialThatCannotBeUsed_data()
    {
        // "-" passes an empty folder to the lookup, which reports it as $CREDENTIALS_DIRECTORY not
        // set.
        QTest::addColumn<QByteArray>("credentialsFolder"); // "-": unset
        QTest::addColumn<QByteArray>("contents");          // "-": no file; "/": a folder
        QTest::addColumn<QByteArray>("credentialMiss");
        QTest::newRow("no credentials folder")
            << QByteArray("-") << QByteArray("-")
            << QByteArray("no systemd credential ($CREDENTIALS_DIRECTORY is not set)");
        // An empty value means the folder is set.
        QTest::newRow("no credential") << QByteArray() << QByteArray("-")
                                       << QByteArray("no systemd credential IdlerTwo@host:6113");
        QTest::newRow("a folder") << QByteArray() << QByteArray("/")
                                  << QByteArray("no systemd credential IdlerTwo@host:6113 (not a file)");
        QTest::newRow("empty") << QByteArray() << QByteArray("")
                               << QByteArray("the systemd credential IdlerTwo@host:6113 is not used: it is empty");
        // 128 bytes is one past the 127-byte limit the miss line names.
        QTest::newRow("too long") << QByteArray() << QByteArray(128, 'x')
                                  << QByteArray("the systemd credential IdlerTwo@host:6113 is not used: it is longer "
                                                "than 127 bytes");
        QTest::newRow("two lines")
            << QByteArray() << QByteArray("pw\nQUIT\n")
            << QByteArray("the systemd credential IdlerTwo@host:6113 is not used: it holds a line break or a NUL byte");
    }
    void keyringAfterACredentialThatCannotBeUsed()
    {
        QFETCH(QByteArray, credentialsFolder);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, credentialMiss);
        // The key keeps the ':' of host:port in the file name.
        const QString file = m_credentials + "/IdlerTwo@host:6113";
        if (contents == "/")
            QVERIFY(QDir().mkdir(file));
        else if (contents != "-")
            QVERIFY(writeFile(file, contents));
        FakeKeyring keyring;
        PasswordLookup lookup(credentialsFolder == "-" ? QByteArray() : QFile::encodeName(m_credentials), keyring);
        Answers answers;
        QObject context;
        lookup.lookUp("IdlerTwo", "host:6113", &context, answers.collect());
        // Nothing is answered until the keyring replies; the lookup waits.
        QVERIFY(answers.got.isEmpty());
        QCOMPARE(keyring.reads.size(), 1);
        QCOMPARE(keyring.reads[0].key, QByteArray("IdlerTwo@host:6113"));
        keyring.answer(0, FakeKeyring::missing("nothing in the desktop keyring"));
        QCOMPARE(answers.got.size(), 1);
        QVERIFY(!answers.got[0].found);
        QCOMPARE(answers.got[0].password, QByteArray());
        // The line names the misses in order, Config.ini, the credential, then the keyring's own
        // text, and says the empty password is sent.
        QCOMPARE(answers.got[0].notFoundText, "No password for IdlerTwo on host:6113: no Password in Config.ini; " +
                                                  credentialMiss +
                                                  "; nothing in the desktop keyring. The empty password is sent.");
        QVERIFY(lookup.foundPasswords().isEmpty());
    }

    void keyringSecretFollowsTheSameRules_data()
    {
        QTest::addColumn<QByteArray>("secret");
        // An empty expected password means the secret is refused and found is false.
        QTest::addColumn<QByteArray>("password"); // empty: refused
        QTest::newRow("plain") << QByteArray("from-keyring") << QByteArray("from-keyring");
        QTest::newRow("line end dropped") << QByteArray("from-keyring\n") << QByteArray("from-keyring");
        QTest::newRow("two lines refused") << QByteArray("a\nb") << QByteArray();
    }
    void keyringSecretFollowsTheSameRules()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, password);
        FakeKeyring keyring;
        // No credentials folder, so the keyring is asked at once.
        PasswordLookup lookup({}, keyring);
        Answers answers;
        QObject context;
        lookup.lookUp("IdlerOne", "h", &context, answers.collect());
        keyring.answer(0, FakeKeyring::found(secret));
        QCOMPARE(answers.got.size(), 1);
        QCOMPARE(answers.got[0].found, !password.isEmpty());
        QCOMPARE(answers.got[0].password, password);
        if (password.isEmpty())
            QVERIFY2(answers.got[0].notFoundText.contains("the desktop keyring's password for IdlerOne@h is not used"),
                     answers.got[0].notFoundText);
        else
            QCOMPARE(lookup.foundPasswords(), QList<QByteArray>{password});
    }

    void keyThatLeavesTheFolderReadsNothingOutsideIt()
    {
        // "../outside@h" from the credentials folder would be this file.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("outside@h")), "not-a-credential"));
        FakeKeyring keyring;
        PasswordLookup lookup(QFile::encodeName(m_credentials), keyring);
        Answers answers;
        QObject context;
        lookup.lookUp("../outside", "h", &context, answers.collect());
        // No answer comes from the file outside the folder: the lookup goes on to ask the keyring.
        QVERIFY(answers.got.isEmpty());
        QCOMPARE(keyring.reads.size(), 1);
        keyring.answer(0, FakeKeyring::missing("nothing in the desktop keyring"));
        QCOMPARE(answers.got.size(), 1);
        QVERIFY(!answers.got[0].found);
        // The line names the key in quotes and says it cannot name a file in its folder.
        QVERIFY2(answers.got[0].notFoundText.contains("\"../outside@h\" cannot name a file in its folder"),
                 answers.got[0].notFoundText);
    }

    void oneKeyringRequestPerAccountWhileItWaits()
    {
        FakeKeyring keyring;
        PasswordLookup lookup({}, keyring);
        QSignalSpy found(&lookup, &PasswordLookup::passwordFound);
        Answers first;
        Answers second;
        Answers other;
        QObject context;
        lookup.lookUp("IdlerOne", "h", &context, first.collect());
        // A second request for the same account while one waits adds no read, so only two reads
        // are made for three requests.
        lookup.lookUp("IdlerOne", "h", &context, second.collect());
        lookup.lookUp("IdlerTwo", "h", &context, other.collect());
        QCOMPARE(keyring.reads.size(), 2);
        // The other account's answer comes first; the first account's is still out.
        keyring.answer(1, FakeKeyring::found("pw-two"));
        QCOMPARE(other.got.size(), 1);
        QVERIFY(first.got.isEmpty());
        keyring.answer(0, FakeKeyring::found("pw-one"));
        QCOMPARE(first.got.size(), 1);
        QCOMPARE(second.got.size(), 1);
        QCOMPARE(second.got[0].password, QByteArray("pw-one"));
        // foundPasswords keeps the order the answers arrived, not the order they were asked.
        QCOMPARE(lookup.foundPasswords(), (QList<QByteArray>{"pw-two", "pw-one"}));
        QCOMPARE(found.size(), 2);
        // Once answered, the next look-up asks again: a password stored since is found.
        lookup.lookUp("IdlerOne", "h", &context, first.collect());
        QCOMPARE(keyring.reads.size(), 3);
        keyring.answer(2, FakeKeyring::found("pw-one"));
        // The same password again adds no entry, and passwordFound is not emitted again.
        QCOMPARE(lookup.foundPasswords().size(), 2);
        QCOMPARE(found.size(), 2);
    }

    void noAnswerToOneWhoIsGone()
    {
        FakeKeyring keyring;
        PasswordLookup lookup({}, keyring);
        Answers gone;
        Answers staying;
        QObject stays;
        // optional lets this context be destroyed while its request still waits.
        std::optional<QObject> leaves(std::in_place);
        lookup.lookUp("IdlerOne", "h", &*leaves, gone.collect());
        lookup.lookUp("IdlerOne", "h", &stays, staying.collect());
        leaves.reset();
        keyring.answer(0, FakeKeyring::found("pw-one"));
        // The callback tied to the destroyed context is not called; the other waiting request
        // still gets the answer.
        QVERIFY(gone.got.isEmpty());
        QCOMPARE(staying.got.size(), 1);
    }

private:
    QTemporaryDir m_dir;
    QString m_credentials;
};

QTEST_GUILESS_MAIN(TestPasswordLookup)
#include "tst_passwordlookup.moc"
