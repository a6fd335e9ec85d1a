/*
 * Adds a subtype of IOFailure with no state of its own, so a handler can single it out by type
 * while handlers for IOFailure still receive it.
 */
#pragma once

#include "common/IOFailure.h"

namespace rq7150 {

// A host name could not be resolved.
class UnknownHostFailure : public IOFailure {
public:
    explicit UnknownHostFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : IOFailure("UnknownHostFailure", std::move(message), std::move(cause)) {}

protected:
    UnknownHostFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : IOFailure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
