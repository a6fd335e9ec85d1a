#pragma once

#include "common/Failure.h"

namespace rq7150 {

// The environment is not in the state an operation needs (a broken platform, not bad input).
class IllegalStateFailure : public Failure {
public:
    explicit IllegalStateFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("IllegalStateFailure", std::move(message), std::move(cause)) {}

protected:
    IllegalStateFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
