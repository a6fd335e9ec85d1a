#pragma once

#include "common/Failure.h"

namespace rq7150 {

// A value is of another kind than the operation requires.
class TypeFailure : public Failure {
public:
    explicit TypeFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("TypeFailure", std::move(message), std::move(cause)) {}

protected:
    TypeFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
