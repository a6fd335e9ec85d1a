#pragma once

#include "common/Failure.h"

namespace rq7150 {

// Reading or writing a file, a stream, a pipe or the network failed.
class IOFailure : public Failure {
public:
    explicit IOFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("IOFailure", std::move(message), std::move(cause)) {}

protected:
    IOFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
