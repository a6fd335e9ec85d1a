#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// Cipher input whose length the cipher cannot process (not whole blocks, too long for one block).
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class IllegalBlockSizeFailure : public Failure {
public:
    explicit IllegalBlockSizeFailure(std::string message)
        : Failure("IllegalBlockSizeFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
