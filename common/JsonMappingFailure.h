#pragma once

#include "common/IOFailure.h"

namespace rq7150 {

// A well-formed JSON text does not have the shape the reader requires.
class JsonMappingFailure : public IOFailure {
public:
    explicit JsonMappingFailure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : IOFailure("JsonMappingFailure", std::move(message), std::move(cause)) {}

protected:
    JsonMappingFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : IOFailure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
