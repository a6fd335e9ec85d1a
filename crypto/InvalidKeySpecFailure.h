#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// Encoded key bytes that a key reader cannot turn into a key of the wanted algorithm.
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class InvalidKeySpecFailure : public Failure {
public:
    explicit InvalidKeySpecFailure(std::string message)
        : Failure("InvalidKeySpecFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
