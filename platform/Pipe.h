#pragma once

#include "platform/InputPipe.h"
#include "platform/OutputPipe.h"

namespace rq7150::platform {

// A new anonymous pipe. Neither end is inherited by child processes unless a child is given
// that end as one of its standard streams.
struct Pipe {
    InputPipe readEnd;
    OutputPipe writeEnd;

    // Raises IOFailure.
    static Pipe create();
};

}  // namespace rq7150::platform
