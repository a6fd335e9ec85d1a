#pragma once

#include "common/IOFailure.h"

namespace rq7150 {

// An HTTP request got no answer; the cause says why.
class RequestFailure : public IOFailure {
public:
    explicit RequestFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : IOFailure("RequestFailure", std::move(message), std::move(cause)) {}

protected:
    RequestFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : IOFailure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
