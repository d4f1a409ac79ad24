/*
 * Exports the module's entry point and its build id for the executable to check and call.
 */
#include "keyring/KeyringEntry.h"

#include "keyring/SecretServiceKeyring.h"

#include <type_traits>

// Breaks the build if the entry point's type stops matching the pointer type it is called through.
static_assert(std::is_same_v<decltype(&vexalone_make_keyring), Keyring::MakeFromModule>,
              "the executable calls the entry point through Keyring::MakeFromModule");

const char vexalone_module_build[] = VEX_BUILD_ID;

Keyring* vexalone_make_keyring()
{
    return new SecretServiceKeyring;
}
