#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// A key of the wrong kind or size was given to a cipher or key service.
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class InvalidKeyFailure : public Failure {
public:
    explicit InvalidKeyFailure(std::string message) : Failure("InvalidKeyFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
