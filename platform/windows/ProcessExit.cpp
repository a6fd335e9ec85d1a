#include "platform/ProcessExit.h"

#include <windows.h>

namespace rq7150::platform {

void exitImmediately(int status) noexcept {
    // ExitProcess would run every DLL's detach code while reader threads may still hold locks;
    // terminating skips that. Console lines are written unbuffered, so nothing is left to flush.
    // The status travels as the 32-bit exit code, negative values included.
    const auto exitCode = static_cast<UINT>(status);
    TerminateProcess(GetCurrentProcess(), exitCode);
    ExitProcess(exitCode);
}

}  // namespace rq7150::platform
