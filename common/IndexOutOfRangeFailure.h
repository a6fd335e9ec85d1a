/*
 * Raises out-of-range positions and counts as a kind of their own: the public constructor fixes
 * the reported type name, while the protected one lets a subclass pass its own name up to Failure.
 */
#pragma once

#include "common/Failure.h"

namespace rq7150 {

// A position or count lies outside the valid range.
class IndexOutOfRangeFailure : public Failure {
public:
    explicit IndexOutOfRangeFailure(std::optional<std::string> message = std::nullopt,
                                    std::exception_ptr cause = nullptr)
        : Failure("IndexOutOfRangeFailure", std::move(message), std::move(cause)) {}

protected:
    IndexOutOfRangeFailure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
        : Failure(std::move(typeName), std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
