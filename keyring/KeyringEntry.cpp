#include "keyring/KeyringEntry.h"

#include "keyring/SecretServiceKeyring.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(&vexalone_make_keyring), Keyring::MakeFromModule>,
              "the executable calls the entry point through Keyring::MakeFromModule");

Keyring* vexalone_make_keyring()
{
    return new SecretServiceKeyring;
}
