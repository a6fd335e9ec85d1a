#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// Decrypted data whose padding does not check out (a wrong key or damaged data).
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class BadPaddingFailure : public Failure {
public:
    explicit BadPaddingFailure(std::string message) : Failure("BadPaddingFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
