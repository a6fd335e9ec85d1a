#pragma once

#include "common/Failure.h"

namespace rq7150 {

// An absent value was given where a present one is required.
class NullReferenceFailure : public Failure {
public:
    explicit NullReferenceFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("NullReferenceFailure", std::move(message), std::move(cause)) {}

protected:
    NullReferenceFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
