#pragma once

#include <cstddef>
#include <string>

namespace rq7150::service {

// Made-up firmware programs as valid Intel HEX: data records of up to 16 bytes with their
// checksums, then the end-of-file record.
class IntelHexProgram {
public:
    // `byteCount` bytes of content that differs from program to program, at address 0.
    static std::string generate(int programNumber, std::size_t byteCount);
};

}  // namespace rq7150::service
