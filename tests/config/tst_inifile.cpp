/*
 * Tests IniFile::parse on bytes in memory and IniFile::load on files: the syntax rules, the caps
 * on value length, name length and entry count, the 1 MiB read bound and cutEntry(), loads
 * filtered to listed keys, and files that cannot be read as text. Fixture files are written into a
 * QTemporaryDir with the helpers from IniFixtures.h. The FIFO and unreadable-file cases run the
 * load in a separate thread or a forked child. A load that blocks, or a dropped file-access
 * override, then does not stall or change the test process. Cases this system cannot set up are
 * skipped, not failed.
 */
#include "config/IniFile.h"
#include "config/IniParser.h"

#include "IniFixtures.h"
#include "SkippedCases.h"
#include "Unprivileged.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void syntax_data();
    void syntax();
    void valueLength_data();
    void valueLength();
    void namesLongerThanTheCapAreIgnored();
    void entriesPastTheCapAreDropped();
    void nothingPastTheFirstMiBIsRead_data();
    void nothingPastTheFirstMiBIsRead();
    void loadMatchesParseAcrossChunks();
    void loadKeepsOnlyListedKeys();
    void unusableFilesReadAsEmpty_data();
    void unusableFilesReadAsEmpty();
    void unreadableFileReadsAsEmpty();
    void fifoDoesNotBlock();
    void binaryGarbage();
};

void TestIniFile::syntax_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    // Plain literals passed here stop at their first NUL, so the rows with NULs inside go through
    // bytesOf.
    auto row = [](const char* name, QByteArray file, QByteArray section, QByteArray key, QByteArray expected) {
        QTest::newRow(name) << file << section << key << expected;
    };
    row("plain", "[Bot1]\nUsername=alice\n", "Bot1", "Username", "alice");
    // An empty expected value also stands for "absent": value() gives an empty array for a missing
    // key.
    row("empty file", "", "Bot1", "Username", "");
    row("missing key", "[Bot1]\nUsername=alice\n", "Bot1", "Password", "");
    row("key of another section", "[Bot2]\nUsername=bob\n", "Bot1", "Username", "");
    row("section name case", "[bOT1]\nUsername=alice\n", "BOT1", "Username", "alice");
    row("key name case", "[Bot1]\nUSERNAME=alice\n", "Bot1", "username", "alice");
    // These two bytes differ only in the bit that ASCII case uses, but they lie above ASCII, so
    // they do not match.
    row("only ASCII case is folded", "[Bot1]\n\xC4=x\n", "Bot1", "\xE4", "");
    // Spaces and tabs both count as blanks and are trimmed at the ends of the key and the value.
    row("blanks around key, equals and value", "[Bot1]\n \t Username \t= \t alice \t\n", "Bot1", "Username", "alice");
    row("inner blanks kept", "[Bot1]\nHome=Idle  Lounge\n", "Bot1", "Home", "Idle  Lounge");
    row("blanks around section name", "  [ Bot1 ]  \nUsername=alice\n", "Bot1", "Username", "alice");
    row("text after the bracket ignored", "[Bot1] ; first\nUsername=alice\n", "Bot1", "Username", "alice");
    // A header with no closing bracket still ends Bot1, so the Password line after it does not
    // land there.
    row("header without bracket starts a section", "[Bot1]\nUsername=alice\n[Junk\nPassword=pw\n", "Bot1", "Password",
        "");
    // After trimming, one pair of surrounding quotes is removed. A quote with no partner, at
    // either end, stays as a byte of the value.
    row("quotes removed", "[Bot1]\nPassword=\"se cret\"\n", "Bot1", "Password", "se cret");
    row("blanks inside quotes kept", "[Bot1]\nPassword=\" x \"\n", "Bot1", "Password", " x ");
    row("blanks outside quotes removed", "[Bot1]\nPassword=  \"x\"  \n", "Bot1", "Password", "x");
    row("one pair of quotes removed", "[Bot1]\nPassword=\"\"x\"\"\n", "Bot1", "Password", "\"x\"");
    row("empty quotes", "[Bot1]\nPassword=\"\"\n", "Bot1", "Password", "");
    row("lone quote kept", "[Bot1]\nPassword=\"\n", "Bot1", "Password", "\"");
    row("opening quote alone kept", "[Bot1]\nPassword=\"abc\n", "Bot1", "Password", "\"abc");
    row("closing quote alone kept", "[Bot1]\nPassword=abc\"\n", "Bot1", "Password", "abc\"");
    row("inner quotes kept", "[Bot1]\nPassword=a\"b\"c\n", "Bot1", "Password", "a\"b\"c");
    row("comment line", "[Bot1]\n;Username=bob\nUsername=alice\n", "Bot1", "Username", "alice");
    row("indented comment line", "[Bot1]\n \t;Username=bob\n", "Bot1", "Username", "");
    row("commented-out section", ";[Bot1]\nUsername=alice\n", "Bot1", "Username", "");
    // ';' starts a comment only as the first non-blank byte of a line, never inside a value.
    row("semicolon inside value kept", "[Bot1]\nPassword=a;b ;c\n", "Bot1", "Password", "a;b ;c");
    row("equals signs inside value kept", "[Bot1]\nPassword=a=b==\n", "Bot1", "Password", "a=b==");
    row("commas and backslashes kept", "[Bot1]\nPassword=a,b\\c\\n,\\\n", "Bot1", "Password", "a,b\\c\\n,\\");
    row("non-ASCII bytes kept", "[Bot1]\nPassword=\xE9\xFF\x80\xC3\xA9\n", "Bot1", "Password", "\xE9\xFF\x80\xC3\xA9");
    // The CR of a CR LF ending is not part of the value, the key or the section header.
    row("CR LF line ends", "[Bot1]\r\nUsername=alice\r\nPassword=pw\r\n", "Bot1", "Password", "pw");
    row("CR LF after an empty value", "[Bot1]\r\nUsername=\r\nPassword=pw\r\n", "Bot1", "Username", "");
    row("CR LF after a section", "[Bot1]\r\nUsername=alice\r\n", "Bot1", "Username", "alice");
    row("byte-order mark", "\xEF\xBB\xBF[Bot1]\nUsername=alice\n", "Bot1", "Username", "alice");
    // The byte-order mark is skipped only as the file's first bytes. Anywhere else it becomes part
    // of the key name.
    row("byte-order mark only at the start", "[Bot1]\n\xEF\xBB\xBFUsername=alice\n", "Bot1", "Username", "");
    row("no line feed at the end", "[Bot1]\nUsername=alice", "Bot1", "Username", "alice");
    // A key's first occurrence decides its value, even when that value is empty or its section is
    // repeated later.
    row("first key wins", "[Bot1]\nUsername=alice\nUsername=bob\n", "Bot1", "Username", "alice");
    row("first key wins even when empty", "[Bot1]\nUsername=\nUsername=bob\n", "Bot1", "Username", "");
    row("first key wins across repeated sections", "[Bot1]\nUsername=alice\n[Bot2]\nUsername=x\n[bot1]\nUsername=bob\n",
        "Bot1", "Username", "alice");
    // A repeated section header, matched without case, adds keys the earlier block lacked.
    row("repeated section adds keys", "[Bot1]\nUsername=alice\n[Bot2]\nPassword=x\n[BOT1]\nPassword=pw\n", "Bot1",
        "Password", "pw");
    row("line without equals ignored", "[Bot1]\nUsername alice\n", "Bot1", "Username alice", "");
    row("line without equals does not hide the next", "[Bot1]\nUsername\nUsername=alice\n", "Bot1", "Username",
        "alice");
    row("key before any section ignored", "Username=alice\n[Bot1]\n", "Bot1", "Username", "");
    row("empty key ignored", "[Bot1]\n=alice\n", "Bot1", "", "");
    // A NUL ends the value where it stands. In a key name, it spoils only that line, not the next.
    row("NUL cuts the value", bytesOf("[Bot1]\nPassword=ab\0cd\n"), "Bot1", "Password", "ab");
    row("NUL at the start of the value", bytesOf("[Bot1]\nPassword=\0cd\n"), "Bot1", "Password", "");
    row("NUL in a key name", bytesOf("[Bot1]\nUser\0name=x\nPassword=pw\n"), "Bot1", "Password", "pw");
}

void TestIniFile::syntax()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    QCOMPARE(IniFile::parse(file).value(section, key), expected);
}

void TestIniFile::valueLength_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray pattern = patternBytes(300);
    const QByteArray spaces(50, ' ');
    QTest::newRow("127 bytes kept") << pattern.first(127) << pattern.first(127);
    QTest::newRow("128 bytes cut") << pattern.first(128) << pattern.first(127);
    QTest::newRow("200 bytes cut") << pattern.first(200) << pattern.first(127);
    // Quotes are removed before the cut: 200 bytes inside quotes give the first 127.
    QTest::newRow("quoted 200 bytes cut after quote removal") << '"' + pattern.first(200) + '"' << pattern.first(127);
    QTest::newRow("quoted 127 bytes kept") << '"' + pattern.first(127) + '"' << pattern.first(127);
    // The unmatched quote stays and counts toward the 127: one quote plus 126 pattern bytes.
    QTest::newRow("unclosed quote counts as a byte") << '"' + pattern.first(200) << '"' + pattern.first(126);
    QTest::newRow("trailing blanks removed before the cut") << pattern.first(100) + spaces << pattern.first(100);
    // The quotes keep the 50 blanks, giving 150 bytes that are cut to 100 plus 27 blanks. The
    // blanks at the end of the cut result are not trimmed again.
    QTest::newRow("quote after trailing blanks beyond the cut")
        << '"' + pattern.first(100) + spaces + '"' << pattern.first(100) + spaces.first(27);
    // Trimming comes before the cut, so the cut can end on a blank: 126 bytes plus one space.
    QTest::newRow("inner blank at the cut kept") << pattern.first(126) + "  x" << pattern.first(126) + ' ';
    // 300 × 3500 = 1,050,000 bytes on one line. Only 127 are kept, and the Home line after it must
    // still be read.
    QTest::newRow("one megabyte line") << pattern.repeated(3500) << pattern.first(127);
    QTest::newRow("one megabyte of blanks after the value") << "v" + QByteArray(1 << 20, ' ') << QByteArray("v");
}

void TestIniFile::valueLength()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    // The Home line after the value shows that no long value swallows the line that follows it.
    const IniFile file = IniFile::parse("[Bot1]\nPassword=" + value + "\nHome=next\n");
    QCOMPARE(file.value("Bot1", "Password"), expected);
    QCOMPARE(file.value("Bot1", "Home"), QByteArray("next"));
}

void TestIniFile::namesLongerThanTheCapAreIgnored()
{
    // A name of exactly kMaxNameBytes is accepted, and one byte more drops that line whole.
    const QByteArray longest(IniParser::kMaxNameBytes, 'k');
    const QByteArray tooLong(IniParser::kMaxNameBytes + 1, 'k');
    const IniFile keys = IniFile::parse("[Bot1]\n" + longest + "=kept\n" + tooLong + "=dropped\n");
    QCOMPARE(keys.value("Bot1", longest), QByteArray("kept"));
    QCOMPARE(keys.value("Bot1", tooLong), QByteArray());
    // A key name cut to the cap must not pose as a shorter key.
    QCOMPARE(IniFile::parse("[Bot1]\n" + tooLong + "=dropped\n").value("Bot1", longest), QByteArray());

    // The keys under an overlong section name must not land in the section before it.
    const IniFile sections =
        IniFile::parse("[Bot1]\nUsername=alice\n[" + tooLong + "]\nPassword=pw\n[Bot2]\nHome=lobby\n");
    // Keys under the overlong header belong to no section until the next valid header, [Bot2].
    QCOMPARE(sections.value("Bot1", "Password"), QByteArray());
    QCOMPARE(sections.value(tooLong, "Password"), QByteArray());
    QCOMPARE(sections.value("Bot2", "Home"), QByteArray("lobby"));
}

void TestIniFile::entriesPastTheCapAreDropped()
{
    QByteArray bytes = "[Junk]\n";
    // The <= makes kMaxEntries + 1 entries. The last one is one past the cap and is the one
    // expected to be missing.
    for (qsizetype i = 0; i <= IniFile::kMaxEntries; ++i)
        bytes += "key" + QByteArray::number(i) + "=v" + QByteArray::number(i) + '\n';
    const IniFile file = IniFile::parse(bytes);
    const QByteArray last = QByteArray::number(IniFile::kMaxEntries - 1);
    QCOMPARE(file.value("Junk", "key0"), QByteArray("v0"));
    QCOMPARE(file.value("Junk", "key" + last), "v" + last);
    QCOMPARE(file.value("Junk", "key" + QByteArray::number(IniFile::kMaxEntries)), QByteArray());
}

// A file padded by comment lines to put one line at a chosen offset: what starts within
// the first MiB is read, nothing after it is. A line that the bound cuts before its end is
// left out, and named by cutEntry() when it would have counted; the bound on its line end
// cuts nothing.
void TestIniFile::nothingPastTheFirstMiBIsRead_data()
{
    QTest::addColumn<QByteArray>("head"); // what [Bot1] holds before the padding
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("lineStart");
    QTest::addColumn<QByteArray>("expected");
    // False also when the cut entry would not have counted, such as a key already set above or a
    // cut inside the name.
    QTest::addColumn<bool>("cut"); // whether cutEntry() names Bot1's Username
    const QByteArray lf = "Username=alice\n";
    const QByteArray crlf = "Username=alice\r\n";
    const qint64 bound = kReadBoundBytes;
    // lf is 15 bytes long, so a start at bound - 15 ends the line on the last byte read.
    QTest::newRow("ends on the last byte") << QByteArray() << lf << bound - lf.size() << QByteArray("alice") << false;
    // Only the LF lies past the bound, so the value is whole and nothing is named as cut.
    QTest::newRow("the bound just before its LF")
        << QByteArray() << lf << bound - lf.size() + 1 << QByteArray("alice") << false;
    QTest::newRow("the bound just before its CR LF")
        << QByteArray() << crlf << bound - crlf.size() + 2 << QByteArray("alice") << false;
    // crlf is 16 bytes long. Starting at bound - 15, the CR is read and the LF is not, and the
    // value still counts as whole.
    QTest::newRow("the bound between its CR and LF")
        << QByteArray() << crlf << bound - crlf.size() + 1 << QByteArray("alice") << false;
    // 12 bytes are read, "Username=ali", so the value is cut and the entry is dropped.
    QTest::newRow("cut inside the value") << QByteArray() << lf << bound - 12 << QByteArray() << true;
    QTest::newRow("cut inside a quoted value")
        << QByteArray() << QByteArray("Username=\"alice\"\n") << bound - 12 << QByteArray() << true;
    // Exactly "Username=" is read. This is a cut, not an empty value.
    QTest::newRow("cut right after '='") << QByteArray() << lf << bound - 9 << QByteArray() << true;
    // Only "User" is read: no '=' was seen, so there is no entry to name.
    QTest::newRow("cut inside the key: no entry") << QByteArray() << lf << bound - 4 << QByteArray() << false;
    // The earlier Username=bob already holds the key, and the first one wins. The cut line would
    // not have counted, so it is not named.
    QTest::newRow("cut, but the key is set above")
        << QByteArray("Username=bob\n") << lf << bound - 12 << QByteArray("bob") << false;
    // A line that starts on the first byte past the bound is missing and is not named.
    QTest::newRow("starts on the first byte past it") << QByteArray() << lf << bound << QByteArray() << false;
    QTest::newRow("far past it") << QByteArray() << lf << 3 * bound << QByteArray() << false;
}

void TestIniFile::nothingPastTheFirstMiBIsRead()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, line);
    QFETCH(qint64, lineStart);
    QFETCH(QByteArray, expected);
    QFETCH(bool, cut);
    QByteArray bytes = "[Bot1]\n" + head;
    // The same comment-line padding as the configuration check: up to 1000 bytes a round, with a
    // bare LF for a single byte left over.
    while (bytes.size() < lineStart) {
        const qsizetype padding = std::min<qsizetype>(1000, lineStart - bytes.size());
        bytes += padding == 1 ? QByteArray("\n") : ';' + QByteArray(padding - 2, 'x') + '\n';
    }
    QCOMPARE(qint64(bytes.size()), lineStart);
    // Home always starts after the bound in these rows, which is why it must read as empty.
    bytes += line + "Home=Lounge\n";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, bytes));
    const IniFile file = IniFile::load(path);
    QCOMPARE(file.value("Bot1", "Username"), expected);
    QCOMPARE(file.value("Bot1", "Home"), QByteArray());
    QCOMPARE(file.cutEntry().has_value(), cut);
    if (cut) {
        QCOMPARE(file.cutEntry()->section, QByteArray("Bot1"));
        QCOMPARE(file.cutEntry()->name, QByteArray("Username"));
    }
    // Asked for other keys only, the cut one is not named.
    QVERIFY(!IniFile::load(path, {{"Bot1", "Home"}}).cutEntry());
}

void TestIniFile::loadMatchesParseAcrossChunks()
{
    // Lines of odd lengths over several read chunks, so that lines, CR LF pairs and quoted
    // values straddle the chunk boundaries.
    QByteArray bytes = "\xEF\xBB\xBF";
    // The sections repeat S0 to S96, so keys also check that repeated sections merge. Quoted
    // values of 0 to 149 bytes, with a blank after the closing quote and CR LF endings, cross read
    // positions at many offsets.
    for (int i = 0; i < 9000; ++i) {
        bytes += "[S" + QByteArray::number(i % 97) + "]\r\n";
        bytes += "k" + QByteArray::number(i) + " = \"" + patternBytes(i % 150) + "\" \r\n";
        if (i % 5 == 0)
            bytes += "; comment " + QByteArray(i % 13, '-') + "\r\n";
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, bytes));

    const IniFile parsed = IniFile::parse(bytes);
    const IniFile loaded = IniFile::load(path);
    // 0 gives an empty quoted value, and 96 and 97 sit where the section names wrap back to S0.
    // Each loaded value must equal both the capped pattern and what parse gave.
    for (int i : {0, 1, 7, 96, 97, 1000, 4095}) {
        const QByteArray section = "S" + QByteArray::number(i % 97);
        const QByteArray key = "k" + QByteArray::number(i);
        QCOMPARE(loaded.value(section, key), patternBytes(qMin(i % 150, 127)));
        QCOMPARE(loaded.value(section, key), parsed.value(section, key));
    }
}

void TestIniFile::loadKeepsOnlyListedKeys()
{
    // More distinct keys than an unfiltered read keeps, all before the wanted ones.
    QByteArray bytes = "[Bot1]\n";
    // Twice the entry cap of distinct junk keys fills an unfiltered load. Username and Password
    // come only after the cap.
    for (qsizetype i = 0; i < 2 * IniFile::kMaxEntries; ++i)
        bytes += "junk" + QByteArray::number(i) + "=x\n";
    bytes += "Username=alice\nPassword=pw\n";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, bytes));

    // An unfiltered load has reached the cap before Username, so it comes back empty.
    QCOMPARE(IniFile::load(path).value("Bot1", "Username"), QByteArray());
    // Listed names match without case. A listed key the file lacks (Bot2 Password) does no harm.
    const IniFile file = IniFile::load(path, {{"bot1", "USERNAME"}, {"Bot2", "Password"}});
    QCOMPARE(file.value("Bot1", "Username"), QByteArray("alice"));
    // Present in the file but not listed, so it is not kept.
    QCOMPARE(file.value("Bot1", "Password"), QByteArray());
    QCOMPARE(file.value("Bot1", "junk0"), QByteArray());
}

void TestIniFile::unusableFilesReadAsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("directory named like the file") << "directory";
    QTest::newRow("empty path") << "empty path";
    QTest::newRow("character device") << "device";
}

void TestIniFile::unusableFilesReadAsEmpty()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("Config.ini");
    if (kind == "missing folder") {
        path = dir.filePath("absent/Config.ini");
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("Config.ini"));
        // A file inside the directory must not be mistaken for the file's content.
        QVERIFY(writeFile(path + "/Bot1", "[Bot1]\nUsername=alice\n"));
    } else if (kind == "empty path") {
        path.clear();
    } else if (kind == "device") {
        // A load must give up on a device instead of reading it forever.
        path = "/dev/zero"; // endless: reading it would never finish
        if (!QFileInfo::exists(path))
            VEX_SKIP("this system has no /dev/zero");
    }
    const IniFile file = IniFile::load(path);
    QCOMPARE(file.value("Bot1", "Username"), QByteArray());
    // The filtered load must read as empty too.
    QCOMPARE(IniFile::load(path, {{"Bot1", "Username"}}).value("Bot1", "Username"), QByteArray());
}

void TestIniFile::unreadableFileReadsAsEmpty()
{
    // How the child that reads the file ends.
    enum Outcome { kReadAsEmpty, kCannotDropOverride, kFileStillReadable, kReadSomething };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, "[Bot1]\nUsername=alice\n"));
    // With only the owner's write bit set, the file can be opened for reading only by a process
    // that overrides file permissions.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

    // The override is dropped in a forked child, so the test process keeps its own privileges.
    const pid_t child = ::fork();
    QVERIFY2(child >= 0, std::strerror(errno));
    if (child == 0) {
        if (!Unprivileged::dropFileAccessOverride())
            ::_exit(kCannotDropOverride);
        // This first checks that the file really is unreadable, so a readable file is not mistaken
        // for a failed load.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::_exit(kFileStillReadable);
        ::_exit(IniFile::load(path).value("Bot1", "Username").isEmpty() ? kReadAsEmpty : kReadSomething);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("the child ended with status %1").arg(status)));
    // The exit codes follow the enum's order. The two set-up failures skip the case, and only
    // kReadAsEmpty passes.
    if (WEXITSTATUS(status) == kCannotDropOverride)
        VEX_SKIP("this process cannot give up reading files regardless of their permissions (it lacks "
                 "CAP_SETPCAP), so an unreadable file cannot be made here");
    if (WEXITSTATUS(status) == kFileStillReadable)
        VEX_SKIP("a write-only file can still be opened for reading here (does the file system ignore "
                 "permissions?)");
    QCOMPARE(WEXITSTATUS(status), int(kReadAsEmpty));
}

void TestIniFile::fifoDoesNotBlock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath("Config.ini"));
    QVERIFY2(::mkfifo(path.constData(), 0600) == 0, "mkfifo failed");

    // Opening a FIFO for reading waits for a writer. The load runs on its own thread so that a
    // hang shows as a timeout, not a stuck test.
    auto reading = std::async(std::launch::async,
                              [&path] { return IniFile::load(QFile::decodeName(path)).value("Bot1", "Username"); });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        // Give the blocked reader a writer, so that the test ends instead of hanging.
        const int fd = ::open(path.constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
        reading.wait();
        QFAIL("IniFile::load blocked on a FIFO");
    }
    // A FIFO that does not block reads as an empty file.
    QCOMPARE(reading.get(), QByteArray());
}

void TestIniFile::binaryGarbage()
{
    // A fixed seed makes the garbage the same on every run.
    QRandomGenerator random(20240601);
    const QByteArray tail = "\n[Bot1]\nUsername=alice\nPassword=\"p\xFFw\"\n";
    // The tail ends on the last byte that is read.
    QByteArray garbage(kReadBoundBytes - tail.size(), Qt::Uninitialized);
    for (char& byte : garbage)
        byte = char(random.bounded(256));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Config.ini");
    QVERIFY(writeFile(path, garbage));
    // The random bytes alone yield no Bot1 Username.
    QCOMPARE(IniFile::load(path).value("Bot1", "Username"), QByteArray());

    // The tail's leading LF ends whatever garbage line precedes it, so [Bot1] starts a fresh line.
    // The quoted password keeps its non-ASCII byte.
    QVERIFY(writeFile(path, garbage + tail));
    const IniFile file = IniFile::load(path);
    QCOMPARE(file.value("Bot1", "Username"), QByteArray("alice"));
    QCOMPARE(file.value("Bot1", "Password"), QByteArray("p\xFFw"));
}

VEX_TEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
