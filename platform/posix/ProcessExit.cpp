#include "platform/ProcessExit.h"

#include <unistd.h>

namespace rq7150::platform {

void exitImmediately(int status) noexcept {
    // Console lines are written unbuffered, so nothing is left to flush.
    ::_exit(status);
}

}  // namespace rq7150::platform
