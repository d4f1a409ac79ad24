#include "ReadIni.h"
#include "config/IniFile.h"
#include "config/LoadSettings.h"

#include "IniFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const std::array<QByteArray, 5> kKeys = {"Username", "Password", "Server", "Home", "Interval"};

// The five values of a slot in the order of kKeys.
std::array<QByteArray, 5> fieldsOf(const BotSettings& bot)
{
    return {bot.Username, bot.Password, bot.Server, bot.Home, bot.Interval};
}

// One line naming every field, so that a failed comparison shows which value went where.
QByteArray describe(const BotSettings& bot)
{
    QByteArray text;
    const auto fields = fieldsOf(bot);
    for (size_t key = 0; key < kKeys.size(); ++key)
        text += kKeys[key] + "=[" + fields[key] + "] ";
    return text;
}

// A file where each of the ten values is different, so that a value read into the wrong
// field or slot shows; sections and keys are out of the reading order on purpose.
const QByteArray kTenValues = "; both accounts\n"
                              "[Bot2]\n"
                              "Interval=20000\n"
                              "Home=Lounge Two\n"
                              "Server=198.51.100.2\n"
                              "Password=pw-two\n"
                              "Username=IdlerTwo\n"
                              "[Bot1]\n"
                              "Home=Lounge One\n"
                              "Username=IdlerOne\n"
                              "Interval=10000\n"
                              "Password=pw-one\n"
                              "Server=192.0.2.1\n";

const std::array<BotSettings, kBotCount> kTenExpected = {{
    {"IdlerOne", "pw-one", "192.0.2.1", "Lounge One", "10000"},
    {"IdlerTwo", "pw-two", "198.51.100.2", "Lounge Two", "20000"},
}};

} // namespace

class TestLoadSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void tenValuesInTheirSlots();
    void noFileGivesTenEmptyValues();
    void missingBot2LeavesOnlyBot2Empty();
    void valueOf200BytesIsCutTo127();
    void passwordsKeptByteExact_data();
    void passwordsKeptByteExact();
    void valuesByTheFileRules();
    void readsTheFileAfreshAtEachCall();
    void largeFileIsReadToItsFirstMiB_data();
    void largeFileIsReadToItsFirstMiB();
    void exampleFileIsComplete();
    void configIniPathIsBesideTheExecutable_data();
    void configIniPathIsBesideTheExecutable();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestLoadSettings::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath("Config.ini");
}

void TestLoadSettings::tenValuesInTheirSlots()
{
    QVERIFY(writeFile(path, kTenValues));
    const Settings settings = LoadSettings(path);
    for (BotSlot bot : kBotSlots)
        QCOMPARE(describe(settings.bots[bot]), describe(kTenExpected[bot]));
}

void TestLoadSettings::noFileGivesTenEmptyValues()
{
    const Settings settings = LoadSettings(path);
    for (const BotSettings& bot : settings.bots)
        QCOMPARE(describe(bot), describe(BotSettings()));
}

void TestLoadSettings::missingBot2LeavesOnlyBot2Empty()
{
    QVERIFY(writeFile(path, kTenValues.mid(kTenValues.indexOf("[Bot1]"))));
    const Settings settings = LoadSettings(path);
    QCOMPARE(describe(settings.bots[kBot1]), describe(kTenExpected[0]));
    QCOMPARE(describe(settings.bots[kBot2]), describe(BotSettings()));
}

void TestLoadSettings::valueOf200BytesIsCutTo127()
{
    const QByteArray value = patternBytes(200);
    QVERIFY(writeFile(path, "[Bot1]\nPassword=" + value + "\n[Bot2]\nHome=" + value + "\n"));
    const Settings settings = LoadSettings(path);
    QCOMPARE(settings.bots[kBot1].Password, value.first(127));
    QCOMPARE(settings.bots[kBot2].Home, value.first(127));
}

void TestLoadSettings::passwordsKeptByteExact_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("commas") << QByteArray("a,b,,c");
    QTest::newRow("backslashes") << QByteArray("a\\b\\\\c\\n\\");
    QTest::newRow("equals signs") << QByteArray("=a=b=");
    QTest::newRow("semicolons") << QByteArray("a;b ; c;");
    QTest::newRow("inner quotes") << QByteArray("a\"b'c");
    QTest::newRow("non-ASCII bytes") << QByteArray("\xE9t\xE9\xFF\x80\xC3\xA9");
    QTest::newRow("inner spaces and tabs") << QByteArray("a b\tc");
    QTest::newRow("percent and braces") << QByteArray("%1{x}$HOME@(y)");
}

void TestLoadSettings::passwordsKeptByteExact()
{
    QFETCH(QByteArray, password);
    QVERIFY(writeFile(path, "[Bot1]\nPassword=" + password + "\r\n[Bot2]\nPassword = " + password + " \n"));
    const Settings settings = LoadSettings(path);
    QCOMPARE(settings.bots[kBot1].Password, password);
    QCOMPARE(settings.bots[kBot2].Password, password);
}

void TestLoadSettings::valuesByTheFileRules()
{
    // A byte-order mark; section and key names in any case; blanks around keys and values;
    // a quoted value; a key given twice (the first counts, also when it is empty); a section
    // given twice; a line without "=".
    QVERIFY(writeFile(path, "\xEF\xBB\xBF[bot1]\r\nUSERNAME = first\r\nUsername=second\r\n"
                            "Password=\"quoted pw\"\r\n[Bot2]\r\nServer=\r\nServer=late\r\n"
                            "[BOT1]\r\nHome=from repeat\r\nInterval\r\n[Bot2]\r\nHome=h2\r\n"));
    const Settings settings = LoadSettings(path);
    const std::array<BotSettings, kBotCount> expected = {{
        {"first", "quoted pw", "", "from repeat", ""},
        {"", "", "", "h2", ""},
    }};
    for (BotSlot bot : kBotSlots)
        QCOMPARE(describe(settings.bots[bot]), describe(expected[bot]));
}

void TestLoadSettings::readsTheFileAfreshAtEachCall()
{
    QVERIFY(writeFile(path, kTenValues));
    QCOMPARE(LoadSettings(path).bots[kBot2].Username, QByteArray("IdlerTwo"));
    QVERIFY(writeFile(path, "[Bot2]\nUsername=Renamed\n"));
    const Settings settings = LoadSettings(path);
    QCOMPARE(settings.bots[kBot2].Username, QByteArray("Renamed"));
    QCOMPARE(settings.bots[kBot1].Username, QByteArray());
}

// About 50 MB: junk sections with many distinct keys and comments, and one 5 MB line at
// the top, written in chunks; the ten values either follow at the very end, past the
// first MiB, where they are not read, or stand just within it, where they are.
void TestLoadSettings::largeFileIsReadToItsFirstMiB_data()
{
    QTest::addColumn<bool>("valuesAtTheEnd");
    QTest::newRow("the ten values at the end, past the first MiB") << true;
    QTest::newRow("the ten values within the first MiB, 50 MB after") << false;
}

void TestLoadSettings::largeFileIsReadToItsFirstMiB()
{
    QFETCH(bool, valuesAtTheEnd);
    constexpr qint64 kFillerBytes = 50LL * 1024 * 1024;
    constexpr qint64 kLongLineBytes = 5LL * 1024 * 1024;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (valuesAtTheEnd)
        QVERIFY(file.write("[Bot1]\nPassword=" + QByteArray(kLongLineBytes, 'x') + "\n") > 0);
    qint64 written = file.size();
    bool valuesWritten = false;
    for (int block = 0; written < kFillerBytes; ++block) {
        QByteArray chunk = "[Junk" + QByteArray::number(block) + "]\n; filler\n";
        for (int i = 0; i < 2000; ++i)
            chunk += "key" + QByteArray::number(i) + " = value " + QByteArray::number(i) + "\n";
        // Within the first MiB: the values go in before the chunk that would cross it.
        if (!valuesAtTheEnd && !valuesWritten && written + chunk.size() + kTenValues.size() > kReadBoundBytes) {
            QCOMPARE(file.write(kTenValues), kTenValues.size());
            written += kTenValues.size();
            valuesWritten = true;
        }
        QCOMPARE(file.write(chunk), chunk.size());
        written += chunk.size();
    }
    if (valuesAtTheEnd)
        QCOMPARE(file.write(kTenValues), kTenValues.size());
    file.close();

    const Settings settings = LoadSettings(path);
    if (valuesAtTheEnd) {
        // Bot1's Password first appears at the top, in the long line, which the bound cuts:
        // it is left out, and nothing else is read.
        QCOMPARE(settings.bots[kBot1].Password, QByteArray());
        QVERIFY(settingCutByReadBound(path).has_value());
        QCOMPARE(settingCutByReadBound(path)->name, QByteArray("Password"));
        QCOMPARE(settings.bots[kBot1].Username, QByteArray());
        QCOMPARE(describe(settings.bots[kBot2]), describe(BotSettings{}));
        QCOMPARE(ReadIni(path, "Bot2", "Interval"), QByteArray());
    } else {
        QVERIFY(valuesWritten);
        QVERIFY(!settingCutByReadBound(path).has_value());
        for (size_t bot = 0; bot < 2; ++bot)
            QCOMPARE(describe(settings.bots[bot]), describe(kTenExpected[bot]));
        QCOMPARE(ReadIni(path, "Bot2", "Interval"), QByteArray("20000"));
    }
}

void TestLoadSettings::exampleFileIsComplete()
{
    const QString example = QStringLiteral(VEX_SOURCE_DIR "/Config.ini.example");
    QVERIFY2(QFileInfo::exists(example), "Config.ini.example is missing");
    const Settings settings = LoadSettings(example);
    const QByteArray passwords[] = {"change-me", "change-me-too"};
    for (size_t slot = 0; slot < 2; ++slot) {
        const BotSettings& bot = settings.bots[slot];
        for (const QByteArray& value : fieldsOf(bot))
            QVERIFY(!value.isEmpty());
        QCOMPARE(bot.Password, passwords[slot]);
        bool isNumber = false;
        QVERIFY(bot.Interval.toUInt(&isNumber) > 0 && isNumber);
    }

    // The README shows the same sections, key for key and value for value.
    QFile exampleFile(example);
    QFile readmeFile(QStringLiteral(VEX_SOURCE_DIR "/README.md"));
    QVERIFY(exampleFile.open(QIODevice::ReadOnly));
    QVERIFY(readmeFile.open(QIODevice::ReadOnly));
    const QByteArray exampleText = exampleFile.readAll();
    const QByteArray readme = readmeFile.readAll();
    const qsizetype blockStart = readme.indexOf("```ini\n");
    QVERIFY2(blockStart >= 0, "README.md shows no ini block");
    const qsizetype blockEnd = readme.indexOf("```", blockStart + 7);
    QVERIFY(blockEnd > blockStart);
    const QByteArray readmeSections = readme.mid(blockStart + 7, blockEnd - blockStart - 7).trimmed();
    QCOMPARE(exampleText.mid(exampleText.indexOf("[Bot1]")).trimmed(), readmeSections);
}

void TestLoadSettings::configIniPathIsBesideTheExecutable_data()
{
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/opt/vexbots"
                            << "/opt/vexbots/Config.ini";
    QTest::newRow("folder with a trailing separator") << "/opt/vexbots/"
                                                      << "/opt/vexbots/Config.ini";
    QTest::newRow("root folder") << "/"
                                 << "/Config.ini";
    QTest::newRow("relative folder") << "build/app"
                                     << "build/app/Config.ini";
}

void TestLoadSettings::configIniPathIsBesideTheExecutable()
{
    QFETCH(QString, executableDir);
    QFETCH(QString, expected);
    QCOMPARE(::configIniPath(executableDir), expected);

    // Only the folder decides: the file sits beside the executable, not in the working dir.
    QVERIFY(writeFile(path, "[Bot1]\nUsername=beside\n"));
    QCOMPARE(LoadSettings(::configIniPath(dir->path())).bots[kBot1].Username, QByteArray("beside"));
    QCOMPARE(LoadSettings(::configIniPath(dir->path() + "/")).bots[kBot1].Username, QByteArray("beside"));
}

QTEST_APPLESS_MAIN(TestLoadSettings)
#include "tst_loadsettings.moc"
