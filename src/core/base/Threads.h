#pragma once

// What a thread of this program may ask of the system for itself.
namespace Threads {

// Lets the calling thread yield the processor to the program's other threads when both want it:
// `nice` is a nice value (0 .. 19, higher yields more), which Linux keeps per thread.
void LowerCurrentThreadPriority(int nice);

} // namespace Threads
