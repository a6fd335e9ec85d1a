#include "platform/StandardStreams.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace rq7150::platform {

void StandardStreams::useBinaryMode() noexcept {
    // A failure leaves that stream in text mode; there is nothing better to fall back to.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace rq7150::platform
