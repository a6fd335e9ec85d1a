#pragma once

#include "common/Failure.h"

namespace rq7150 {

// An input text or value does not have the required form.
class InvalidInputFailure : public Failure {
public:
    explicit InvalidInputFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("InvalidInputFailure", std::move(message), std::move(cause)) {}

protected:
    InvalidInputFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
