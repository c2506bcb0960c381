#include "core/base/Threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Threads {

void LowerCurrentThreadPriority(int nice)
{
    // setpriority() with PRIO_PROCESS and a thread's id changes that thread alone on Linux.
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
}

} // namespace Threads
