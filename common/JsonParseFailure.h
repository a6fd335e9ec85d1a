/*
 * Declares a failure that handlers for IOFailure or Failure also catch; the public constructor
 * fixes the reported type name, while the protected one lets a subclass supply its own.
 */
#pragma once

#include "common/IOFailure.h"

namespace rq7150 {

// A text is not well-formed JSON.
class JsonParseFailure : public IOFailure {
public:
    explicit JsonParseFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : IOFailure("JsonParseFailure", std::move(message), std::move(cause)) {}

protected:
    JsonParseFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : IOFailure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
