/*
 * Carries out --store-password and --forget-password for one account. The account's Username and
 * Server from Config.ini form the keyring key, and the keyring is checked before any password is
 * typed. Then one keyring request is made, and the event loop runs until it answers. Each outcome
 * is a ProgramReply; every failure has status 1.
 */
#include "app/PasswordCommand.h"

#include "app/CommandLine.h"
#include "app/PasswordPrompt.h"
#include "app/ProgramReply.h"
#include "app/ProgramStart.h"
#include "config/LoadSettings.h"
#include "secrets/Keyring.h"
#include "secrets/SecretKey.h"
#include "secrets/SecretText.h"

#include <QCoreApplication>

namespace {
constexpr int kExitFailed = 1;

// A value from Config.ini in a message: control characters would break the line.
QByteArray printable(QByteArray value)
{
    for (char& c : value) {
        // Bytes below 0x20 and DEL become '?', so "a\nb" prints as "a?b"; bytes from 0x80 up stay,
        // so UTF-8 passes through.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return value;
}

ProgramReply failed(const QByteArray& why)
{
    return {{}, "vexalone: " + why + "\n", kExitFailed};
}

// Runs the event loop until the keyring has answered; empty, or what went wrong.
template <typename Request>
QByteArray waitForKeyring(Request request)
{
    // The stack object is the request's context; the answer records the error and ends the loop,
    // and exec() returns after that.
    QByteArray error;
    QObject receiver;
    request(&receiver, [&error](const QByteArray& why) {
        error = why;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return error;
}

ProgramReply run(const CommandLine& commandLine)
{
    const bool store = commandLine.action == CommandLine::Action::StorePassword;
    // The section is named from the slot's value plus one, as it appears in Config.ini.
    const QByteArray section = "[Bot" + QByteArray::number(int(commandLine.passwordSlot) + 1) + "]";
    ProgramStart start(commandLine);
    if (const QByteArray problem = start.configProblem(); !problem.isEmpty())
        return failed(problem + ": the account and server in Config.ini name the password's key.");
    const BotSettings bot = LoadSettings(start.iniPath()).bots[commandLine.passwordSlot];
    // Without a Username there is no key to name, so nothing is asked of the keyring.
    if (bot.Username.isEmpty())
        return failed(section + " of " + start.iniPath().toUtf8() + " names no Username.");
    const QByteArray key = secretKey(bot.Username, bot.Server);
    const QByteArray account = printable(bot.Username) + " on " + printable(bot.Server);
    const QByteArray where = "(service " + QByteArray(Keyring::kServiceName) + ", key " + printable(key) + ")";
    // Asked before the password is typed, so that nobody types it for nothing.
    Keyring& keyring = start.keyring();
    if (const QByteArray problem = keyring.secretServiceProblem(); !problem.isEmpty())
        return failed(problem + "; nothing was " + (store ? "stored." : "removed."));

    if (!store) {
        const QByteArray error =
            waitForKeyring([&](QObject* context, auto done) { keyring.remove(key, context, std::move(done)); });
        if (!error.isEmpty())
            return failed("the desktop keyring did not remove the password of " + account + ": " + error);
        return {"vexalone: the desktop keyring keeps no password of " + account + " any more " + where + ".\n", {}, 0};
    }

    const PasswordPrompt typed = PasswordPrompt::read("Password of " + account + ": ");
    // The prompt's problem refuses the store before the keyring is touched.
    if (!typed.problem.isEmpty())
        return failed("no password read (" + typed.problem + "); nothing was stored.");
    const SecretText password = SecretText::parse(typed.secret);
    // A typed value that SecretText rejects is never sent to the keyring.
    if (!password.problem.isEmpty())
        return failed("the password is not stored: " + password.problem + ".");
    const QByteArray error = waitForKeyring(
        [&](QObject* context, auto done) { keyring.write(key, password.password, context, std::move(done)); });
    if (!error.isEmpty())
        return failed("the desktop keyring did not store the password of " + account + ": " + error);
    QByteArray said = "vexalone: the desktop keyring keeps the password of " + account + " " + where + ".\n";
    // The store still succeeds with status 0; the note says which password wins.
    if (!bot.Password.isEmpty())
        said += "vexalone: " + section + " Password in Config.ini comes first; remove it to use the keyring's.\n";
    return {said, {}, 0};
}
} // namespace

int runPasswordCommand(int argc, char* argv[], const CommandLine& commandLine)
{
    // The application object is what lets waitForKeyring run an event loop; the status returned by
    // print() becomes the program's.
    QCoreApplication app(argc, argv);
    return run(commandLine).print();
}
