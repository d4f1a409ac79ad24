// The real program and its modules, the window's and the keyring's: which libraries each
// mode maps, where a module is found, and what a copy without a loadable module says.
// Copies of the executable and the modules are laid out in temporary folders as a user's
// copy or an installation would hold them.
#include "ChatServerProcess.h"
#include "ProgramSandbox.h"
#include "SkippedCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace ProgramSandbox;

namespace {
constexpr int kTestProgramOctet = 93;
const QString kModuleName = QFileInfo(QStringLiteral(VEXALONE_WINDOW_MODULE)).fileName();
const QString kKeyringModuleName = QFileInfo(QStringLiteral(VEXALONE_KEYRING_MODULE)).fileName();
// All that a test's program prints.
constexpr qint64 kPeekBytes = 1 << 20;

// The files mapped into a running process, one path per line of /proc/PID/maps.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    // "address perms offset dev inode path": the path starts at the first '/'.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && !files.contains(QString::fromLocal8Bit(line.mid(slash))))
            files << QString::fromLocal8Bit(line.mid(slash));
    }
    return files;
}

bool mapsOneLike(const QStringList& files, const QString& pattern)
{
    return !files.filter(QRegularExpression(pattern)).isEmpty();
}

// A copy of source at path, its folder made; given bytes, a file of these bytes instead.
bool placeFile(const QString& path, const QString& source, const QByteArray& bytes = {})
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (bytes.isEmpty())
        return QFile::copy(source, path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The executable copied to its path, and a module of source copied to its own; an empty
// module path copies none, module bytes make one that is no module at all.
bool placeProgram(const QString& executable, const QString& module, const QByteArray& moduleBytes = {},
                  const QString& source = QStringLiteral(VEXALONE_WINDOW_MODULE))
{
    return placeFile(executable, QStringLiteral(VEXALONE_EXE)) &&
           (module.isEmpty() || placeFile(module, source, moduleBytes));
}

// The paths a copy in dir tries for the module name, in order, with the installation's
// library folder found from dir.
QStringList triedPaths(const QString& dir, const QString& name)
{
    return {dir + '/' + name, QDir::cleanPath(dir + QStringLiteral("/" VEX_WINDOW_MODULE_DIR_FROM_BINDIR "/") + name),
            QStringLiteral(VEX_WINDOW_MODULE_DIR "/") + name};
}

// Config.ini of the sandbox without bot 2's Password, so that its look-up reaches the
// keyring; no session bus, no credentials: nothing that would answer it.
QString configWithoutBot2Password(Sandbox& box, const QString& server)
{
    const QString path = box.writeConfig(server);
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll().replace("Password=pw-beta\n", "");
    file.close();
    box.ok = box.ok && text.contains("Password=pw-alpha") && !text.contains("pw-beta") &&
             file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    box.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + box.dir.filePath(QStringLiteral("no-session-bus")));
    box.environment.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));
    return path;
}

// Once standard output says where bot 2's password was looked for: that line.
QByteArray noPasswordLine(QProcess& process)
{
    QByteArray line;
    const bool printed = QTest::qWaitFor(
        [&] {
            const QByteArray out = process.peek(kPeekBytes);
            const qsizetype start = out.indexOf("No password for Beta");
            const qsizetype end = start < 0 ? -1 : out.indexOf('\n', start);
            if (end >= 0)
                line = out.mid(start, end - start);
            return end >= 0;
        },
        kWaitMs);
    return printed ? line : QByteArray();
}
// The files a copy may find under a module's name that it cannot use, each with the
// loader's reason for the path beside the executable.
void unloadableModuleRows()
{
    QTest::addColumn<QByteArray>("moduleBytes"); // empty: none beside the executable
    QTest::addColumn<QString>("besideReason");
    QTest::newRow("missing") << QByteArray() << "cannot open shared object file: No such file or directory";
    // Longer than an ELF header, so that the loader reads it as one.
    QTest::newRow("not a module") << QByteArray("this is not a shared object\n").repeated(16) << "invalid ELF header";
    // Say an upgrade put a newer module beside a copy that still runs: they share C++
    // types, so the copy must not use it.
    QFile foreign(QStringLiteral(FOREIGN_MODULE));
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QTest::newRow("of another build") << foreign.readAll()
                                      << "of another build (0.9+foreign, this program is " VEX_BUILD_ID ")";
}
} // namespace

class TestWindowModule : public QObject {
    Q_OBJECT
private slots:
    // Without a window neither QtGui nor QtWidgets nor QtDBus nor the module is mapped; the
    // window maps all four. With both passwords in Config.ini neither maps QtKeychain or
    // the keyring's module. Read once both accounts are in their channels.
    void mapsTheWindowLibrariesOnlyForAWindow_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("--headless") << false;
        QTest::newRow("window") << true;
    }
    void mapsTheWindowLibrariesOnlyForAWindow()
    {
        QFETCH(bool, window);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        if (window)
            box.withoutDisplayForTheWindow();
        auto process = box.start(window ? QStringList{QStringLiteral("--config"), config} : headlessWith(config));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), server.process.standardOutput().constData());

        const QStringList files = mappedFiles(process->processId());
        QVERIFY2(mapsOneLike(files, QStringLiteral("/libQt6Core\\.so")), qPrintable(files.join('\n')));
        for (const QString& pattern :
             {QStringLiteral("/libQt6Gui\\.so"), QStringLiteral("/libQt6Widgets\\.so"),
              QStringLiteral("/libQt6DBus\\.so"), QStringLiteral("/") + QRegularExpression::escape(kModuleName) + '$'})
            QVERIFY2(mapsOneLike(files, pattern) == window, qPrintable(pattern + '\n' + files.join('\n')));
        for (const QString& pattern : {QStringLiteral("/libqt6keychain\\.so"),
                                       QStringLiteral("/") + QRegularExpression::escape(kKeyringModuleName)})
            QVERIFY2(!mapsOneLike(files, pattern), qPrintable(pattern + '\n' + files.join('\n')));
        // Without a window libsystemd is loaded only when a service manager listens (the
        // window's D-Bus library brings it in anyway).
        if (!window)
            QVERIFY2(!mapsOneLike(files, QStringLiteral("/libsystemd\\.so")), qPrintable(files.join('\n')));
        QVERIFY(endsWithStatus0OnSigterm(*process));
    }

    // What answers at once loads no window library and no keyring, though the modules lie
    // beside the executable: the dynamic loader's own record (LD_DEBUG=files) of every file it opened.
    void commandLineLoadsNoWindowLibrary_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--version") << QStringList{"--version"} << 0;
        QTest::newRow("--help") << QStringList{"--help"} << 0;
        QTest::newRow("--autostart off") << QStringList{"--autostart", "off"} << 0;
        QTest::newRow("--status, no copy running") << QStringList{"--status", "--json"} << 3;
        QTest::newRow("unknown option") << QStringList{"--headles"} << 2;
    }
    void commandLineLoadsNoWindowLibrary()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QVERIFY(QFileInfo::exists(QStringLiteral(VEXALONE_WINDOW_MODULE)));
        QVERIFY(QFileInfo::exists(QStringLiteral(VEXALONE_KEYRING_MODULE)));
        Sandbox box;
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        const QString record = box.dir.filePath(QStringLiteral("loader"));
        box.environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        box.environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), record);
        auto process = box.start(arguments);
        QVERIFY(process->waitForFinished(kWaitMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), exitCode);

        // The loader names its record after the process: one process, one record.
        const QStringList records = QDir(box.dir.path()).entryList({QStringLiteral("loader.*")}, QDir::Files);
        QCOMPARE(records.size(), 1);
        QFile file(box.dir.filePath(records.front()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString opened = QString::fromLocal8Bit(file.readAll());
        QVERIFY2(opened.contains(QStringLiteral("file=libQt6Core.so")), qPrintable(opened));
        for (const QString& library :
             {QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"), QStringLiteral("libQt6DBus"),
              QStringLiteral("libqt6keychain"), kModuleName, kKeyringModuleName})
            QVERIFY2(!opened.contains(library), qPrintable(library + '\n' + opened));
    }

    // The module beside the executable, as in a copy kept in a folder of its own; and in
    // the library folder of an installation, found from the executable's folder in it.
    void findsTheModule_data()
    {
        QTest::addColumn<QString>("executable"); // relative to a temporary folder
        QTest::addColumn<QString>("module");
        QTest::newRow("beside the executable") << "copy/vexalone"
                                               << "copy/" + kModuleName;
        QTest::newRow("in the installation's library folder")
            << QStringLiteral(VEX_INSTALL_BINDIR "/vexalone")
            << QStringLiteral(VEX_WINDOW_MODULE_INSTALL_DIR "/") + kModuleName;
    }
    void findsTheModule()
    {
        QFETCH(QString, executable);
        QFETCH(QString, module);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(placeProgram(root.filePath(executable), root.filePath(module)));

        auto process = box.start({QStringLiteral("--config"), config}, root.filePath(executable));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), process->readAllStandardError().constData());
        const QStringList files = mappedFiles(process->processId());
        QVERIFY2(files.contains(QFileInfo(root.filePath(module)).canonicalFilePath()), qPrintable(files.join('\n')));
        QVERIFY(endsWithStatus0OnSigterm(*process));
    }

    // A copy whose module is missing, no module at all or of another build: the window says why, naming
    // every path tried with the loader's reason, and that --headless works, then ends
    // with status 1 having logged nothing in; the same copy runs --headless.
    void withoutALoadableModuleTheWindowEndsWithStatus1_data() { unloadableModuleRows(); }
    void withoutALoadableModuleTheWindowEndsWithStatus1()
    {
        QFETCH(QByteArray, moduleBytes);
        QFETCH(QString, besideReason);
        if (QFileInfo::exists(QStringLiteral(VEX_WINDOW_MODULE_DIR "/") + kModuleName))
            VEX_SKIP("a module is installed in the configured library folder; this copy would find it");
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = box.writeConfig(server.address);
        QVERIFY(box.ok);
        box.withoutDisplayForTheWindow();
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = QFileInfo(root.path()).canonicalFilePath() + QStringLiteral("/copy");
        const QString executable = dir + QStringLiteral("/vexalone");
        QVERIFY(placeProgram(executable, moduleBytes.isEmpty() ? QString() : dir + '/' + kModuleName, moduleBytes));

        auto process = box.start({QStringLiteral("--config"), config}, executable);
        QVERIFY(process->waitForFinished(kWaitMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 1);
        const QString err = QString::fromLocal8Bit(process->readAllStandardError());
        const QStringList tried = triedPaths(dir, kModuleName);
        QVERIFY2(err.startsWith(QStringLiteral("vexalone: the window cannot be opened: its module ") + kModuleName +
                                QStringLiteral(" could not be loaded. Tried:\n  ") + tried[0] + QStringLiteral(": ") +
                                besideReason + '\n'),
                 qPrintable(err));
        for (const QString& path : tried)
            QVERIFY2(err.contains(QStringLiteral("\n  ") + path + QStringLiteral(": ")), qPrintable(path + '\n' + err));
        QVERIFY2(err.endsWith(QStringLiteral("\nvexalone --headless runs without it.\n")), qPrintable(err));
        QVERIFY(process->readAllStandardOutput().isEmpty());
        QCOMPARE(server.process.standardOutput().count("LOGIN "), 0);

        auto headless = box.start(headlessWith(config), executable);
        QVERIFY(headless->waitForStarted(kWaitMs));
        QVERIFY2(server.bothLoggedIn(), headless->readAllStandardError().constData());
        QVERIFY(endsWithStatus0OnSigterm(*headless));
    }

    // A headless copy whose Config.ini has no Password for bot 2 loads the keyring's module,
    // from beside the executable or from the installation's library folder, and with it
    // QtKeychain, though still no window library; bot 1 logs in meanwhile.
    void mapsTheKeyringModuleForALookUp_data()
    {
        QTest::addColumn<QString>("executable"); // relative to a temporary folder
        QTest::addColumn<QString>("module");
        QTest::newRow("beside the executable") << "copy/vexalone"
                                               << "copy/" + kKeyringModuleName;
        QTest::newRow("in the installation's library folder")
            << QStringLiteral(VEX_INSTALL_BINDIR "/vexalone")
            << QStringLiteral(VEX_WINDOW_MODULE_INSTALL_DIR "/") + kKeyringModuleName;
    }
    void mapsTheKeyringModuleForALookUp()
    {
        QFETCH(QString, executable);
        QFETCH(QString, module);
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = configWithoutBot2Password(box, server.address);
        QVERIFY(box.ok);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(placeProgram(root.filePath(executable), root.filePath(module), {},
                             QStringLiteral(VEXALONE_KEYRING_MODULE)));

        auto process = box.start(headlessWith(config), root.filePath(executable));
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.process.waitForCount("JOIN Alpha Lounge A", 1, kWaitMs),
                 process->readAllStandardError().constData());
        // The keyring was asked, and answered: there is no session bus.
        const QByteArray line = noPasswordLine(*process);
        QVERIFY2(line.contains("the desktop keyring gave no password for Beta@"),
                 process->peek(kPeekBytes).constData());
        const QStringList files = mappedFiles(process->processId());
        QVERIFY2(files.contains(QFileInfo(root.filePath(module)).canonicalFilePath()), qPrintable(files.join('\n')));
        QVERIFY2(mapsOneLike(files, QStringLiteral("/libqt6keychain\\.so")), qPrintable(files.join('\n')));
        for (const QString& pattern : {QStringLiteral("/libQt6Gui\\.so"), QStringLiteral("/libQt6Widgets\\.so"),
                                       QStringLiteral("/") + QRegularExpression::escape(kModuleName)})
            QVERIFY2(!mapsOneLike(files, pattern), qPrintable(pattern + '\n' + files.join('\n')));
        QVERIFY(endsWithStatus0OnSigterm(*process));
    }

    // A copy whose keyring module is missing or no module at all: the look-up goes on
    // without a keyring, and its red line names every path tried with the loader's
    // reason; bot 1 logs in all the same. --store-password and --forget-password say the
    // same and end with status 1.
    void withoutALoadableKeyringModuleThereIsNoKeyring_data() { unloadableModuleRows(); }
    void withoutALoadableKeyringModuleThereIsNoKeyring()
    {
        QFETCH(QByteArray, moduleBytes);
        QFETCH(QString, besideReason);
        if (QFileInfo::exists(QStringLiteral(VEX_WINDOW_MODULE_DIR "/") + kKeyringModuleName))
            VEX_SKIP("a keyring module is installed in the configured library folder; this copy would find it");
        Sandbox box;
        Server server(kTestProgramOctet);
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        const QString config = configWithoutBot2Password(box, server.address);
        QVERIFY(box.ok);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = QFileInfo(root.path()).canonicalFilePath() + QStringLiteral("/copy");
        const QString executable = dir + QStringLiteral("/vexalone");
        QVERIFY(placeProgram(executable, moduleBytes.isEmpty() ? QString() : dir + '/' + kKeyringModuleName,
                             moduleBytes, QStringLiteral(VEXALONE_KEYRING_MODULE)));
        const QStringList tried = triedPaths(dir, kKeyringModuleName);
        const QString why = QStringLiteral("no desktop keyring: its module ") + kKeyringModuleName +
                            QStringLiteral(" could not be loaded (tried ") + tried[0] + QStringLiteral(": ") +
                            besideReason + QStringLiteral("; ");

        auto process = box.start(headlessWith(config), executable);
        QVERIFY(process->waitForStarted(kWaitMs));
        QVERIFY2(server.process.waitForCount("JOIN Alpha Lounge A", 1, kWaitMs),
                 process->readAllStandardError().constData());
        const QString line = QString::fromLocal8Bit(noPasswordLine(*process));
        QVERIFY2(line.startsWith(QStringLiteral("No password for Beta on ") + server.address +
                                 QStringLiteral(": no Password in Config.ini; no systemd credential "
                                                "($CREDENTIALS_DIRECTORY is not set); ") +
                                 why),
                 qPrintable(line));
        for (const QString& path : tried)
            QVERIFY2(line.contains(path + QStringLiteral(": ")), qPrintable(path + '\n' + line));
        QVERIFY2(line.endsWith(QStringLiteral("). The empty password is sent.")), qPrintable(line));
        QVERIFY2(!mapsOneLike(mappedFiles(process->processId()), QStringLiteral("/libqt6keychain\\.so")),
                 qPrintable(line));
        for (const char* option : {"--store-password", "--forget-password"}) {
            QProcess command;
            box.prepare(command, {QLatin1String(option), QStringLiteral("2"), QStringLiteral("--config"), config},
                        executable);
            command.start();
            command.write("pw-beta\n");
            command.closeWriteChannel();
            QVERIFY(command.waitForFinished(kWaitMs));
            QCOMPARE(command.exitStatus(), QProcess::NormalExit);
            QCOMPARE(command.exitCode(), 1);
            QCOMPARE(command.readAllStandardOutput(), QByteArray());
            const QString err = QString::fromLocal8Bit(command.readAllStandardError());
            QVERIFY2(err.startsWith(QStringLiteral("vexalone: ") + why), qPrintable(err));
            QVERIFY2(err.endsWith(option == QLatin1String("--store-password")
                                      ? QStringLiteral("); nothing was stored.\n")
                                      : QStringLiteral("); nothing was removed.\n")),
                     qPrintable(err));
        }

        // A failure is not kept: with the module put in place, the look-up of bot 2's next
        // login (after Config.ini, changed, is read again) loads it.
        const QString beside = dir + '/' + kKeyringModuleName;
        QFile::remove(beside);
        QVERIFY(QFile::copy(QStringLiteral(VEXALONE_KEYRING_MODULE), beside));
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll().replace("Home=Lounge B", "Home=Lounge C");
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
        file.close();
        QCOMPARE(::kill(pid_t(process->processId()), SIGHUP), 0);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return mapsOneLike(mappedFiles(process->processId()),
                                            QStringLiteral("/vexalone-keyring\\.so"));
                     },
                     kWaitMs),
                 process->readAllStandardOutput().right(2000).constData());
        QVERIFY(endsWithStatus0OnSigterm(*process));
    }
};

VEX_TEST_GUILESS_MAIN(TestWindowModule)
#include "tst_windowmodule.moc"
