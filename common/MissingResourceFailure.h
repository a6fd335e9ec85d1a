#pragma once

#include "common/Failure.h"

namespace rq7150 {

// A data file that should be embedded in the executable is missing.
class MissingResourceFailure : public Failure {
public:
    explicit MissingResourceFailure(std::optional<std::string> message = std::nullopt,
                                    std::exception_ptr cause = nullptr)
        : Failure("MissingResourceFailure", std::move(message), std::move(cause)) {}

protected:
    MissingResourceFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
