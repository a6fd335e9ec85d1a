#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// The cryptographic library offers no implementation of a required algorithm.
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class NoSuchAlgorithmFailure : public Failure {
public:
    explicit NoSuchAlgorithmFailure(std::string message)
        : Failure("NoSuchAlgorithmFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
