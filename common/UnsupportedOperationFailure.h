#pragma once

#include "common/Failure.h"

namespace rq7150 {

// The object refuses the operation (for example a read-only shared value).
class UnsupportedOperationFailure : public Failure {
public:
    explicit UnsupportedOperationFailure(std::optional<std::string> message = std::nullopt,
                                         std::exception_ptr cause = nullptr)
        : Failure("UnsupportedOperationFailure", std::move(message), std::move(cause)) {}

protected:
    UnsupportedOperationFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
