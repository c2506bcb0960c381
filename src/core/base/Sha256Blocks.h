#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256 compression of whole 64-byte blocks with the processor's SHA instructions, where it
// has them: as fast as any library, and nothing to load before the first hash.
namespace Sha256Blocks {

// The processor has the SHA instructions (and the SSE4.1 that goes with them).
bool Available();
// Runs `count` blocks of `data` through `state` (the eight words of the hash, in order). Only when
// Available().
void Process(std::uint32_t state[8], const unsigned char* data, std::size_t count);

} // namespace Sha256Blocks
