// A module of another build, for the test that the program loads none: it has the keyring
// module's entry point and names a build that no program of this tree has. Its entry point
// makes no keyring, so a program that took it anyway would not get one either.
extern "C" __attribute__((visibility("default"))) const char vexalone_module_build[] = "0.9+foreign";

extern "C" __attribute__((visibility("default"))) void* vexalone_make_keyring()
{
    return nullptr;
}
