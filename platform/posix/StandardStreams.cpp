#include "platform/StandardStreams.h"

namespace rq7150::platform {

// The streams carry bytes unchanged here already.
void StandardStreams::useBinaryMode() noexcept {}

}  // namespace rq7150::platform
