#pragma once
// --store-password 1|2 and --forget-password 1|2: the account's password put into the
// desktop keyring, or taken out of it, under the key the sessions look it up by (the
// account and server of that section of Config.ini). Needs neither a display nor a
// session; says on standard output what it did (never the password), or on standard
// error why it could not, with status 1: no Config.ini, no account in the section, no
// keyring module to reach the keyring, no Secret Service on the session bus, nothing
// read, or the keyring's refusal.
class CommandLine;

int runPasswordCommand(int argc, char* argv[], const CommandLine& commandLine);
