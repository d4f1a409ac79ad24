#pragma once
// SIGHUP in either mode: Config.ini is read again and the accounts whose settings changed
// log in anew with them, while the others keep their connections (BotSessions::reload).
// The notices about the file are shown again where they apply. A file that cannot be
// read now changes nothing; without a usable Config.ini at start there is nothing to
// re-read, and the notice that said so is repeated.
class BotSessions;
class ProgramStart;
class SessionOutput;

void reloadConfig(ProgramStart& start, BotSessions& bots, SessionOutput& output);
