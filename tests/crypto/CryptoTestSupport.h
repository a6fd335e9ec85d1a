#pragma once

#include "common/Bytes.h"
#include "common/Failure.h"

#include <boost/json/value.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rq7150::test {

Bytes fromHex(std::string_view hex);
std::string toHex(const Bytes& bytes);

// tests/data/crypto/vectors.json, parsed once per process.
const boost::json::value& referenceVectors();
std::string vectorString(const boost::json::value& object, std::string_view key);

// The failure the action raised; when it returned normally, the test fails and this is null.
std::exception_ptr failureOf(const std::function<void()>& action);

// The type name and message of a failure (of ours or not) and of its direct cause; given no
// failure, the test fails instead of reading one.
std::string typeNameOf(const std::exception_ptr& failure);
std::optional<std::string> messageOf(const std::exception_ptr& failure);
std::exception_ptr causeOf(const std::exception_ptr& failure);

}  // namespace rq7150::test
