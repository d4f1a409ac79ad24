#pragma once
// The keyring module's one entry point, looked up by name (Keyring::kModuleEntryPoint)
// once the executable has loaded it: a new SecretServiceKeyring, owned by the caller. C
// linkage keeps the name plain.
class Keyring;

extern "C" __attribute__((visibility("default"))) Keyring* vexalone_make_keyring();
// The build this module belongs to; the executable loads only one of its own build.
extern "C" __attribute__((visibility("default"))) const char vexalone_module_build[];
