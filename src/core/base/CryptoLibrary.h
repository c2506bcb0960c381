#pragma once

// OpenSSL's libcrypto, opened the first time one of its functions is wanted rather than linked:
// loading it costs a short run of the program more than a millisecond of symbol binding, and a run
// that hashes nothing and speaks no TLS needs none of it.
namespace CryptoLibrary {

// The function `name` of libcrypto, or nullptr when the library or the function is missing.
// Safe to call from any thread.
void* Function(const char* name);

} // namespace CryptoLibrary
