#pragma once

#include "common/IOFailure.h"

namespace rq7150 {

// A network operation did not complete within its time limit.
class TimeoutFailure : public IOFailure {
public:
    explicit TimeoutFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : IOFailure("TimeoutFailure", std::move(message), std::move(cause)) {}

protected:
    TimeoutFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : IOFailure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
