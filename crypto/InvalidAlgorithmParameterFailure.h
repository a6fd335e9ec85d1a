#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// A cipher parameter, such as an initialisation vector, of the wrong form.
// A lower-level cryptographic failure: it travels as the cause of the library's own failures.
class InvalidAlgorithmParameterFailure : public Failure {
public:
    explicit InvalidAlgorithmParameterFailure(std::string message)
        : Failure("InvalidAlgorithmParameterFailure", std::move(message), nullptr) {}
};

}  // namespace rq7150
