#include "core/base/CryptoLibrary.h"

#include <dlfcn.h>

namespace CryptoLibrary {

void* Function(const char* name)
{
    // By the library's own name, which the system's list of libraries resolves: never a path.
    static void* const library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

} // namespace CryptoLibrary
