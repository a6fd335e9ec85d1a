#pragma once

namespace rq7150::platform {

// The C and C++ standard streams of a plain program (one that does not write through Console).
class StandardStreams {
public:
    // Standard input, output and error pass bytes through unchanged: no CR LF to LF on the way
    // in, no LF to CR LF on the way out. Call once, before the first read or write.
    static void useBinaryMode() noexcept;
};

}  // namespace rq7150::platform
