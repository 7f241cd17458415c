// The per-thread last-error code, where Windows does not provide it.
#include "ZelPlatform.h"

namespace {
thread_local unsigned int last_error = 0;
}

extern "C" {

unsigned int ZEL_CALL GetLastError(void)
{
    return last_error;
}

void ZEL_CALL SetLastError(unsigned int code)
{
    last_error = code;
}

} // extern "C"
