#include "CryptoTestSupport.h"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rq7150::test {

Bytes fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        // The high four bits come first: 0xAF gives index 10, then 15, so "af".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

const boost::json::value& referenceVectors() {
    // If opening or parsing throws, the static stays uninitialised and the next call tries again.
    static const boost::json::value vectors = [] {
        const std::string path = std::string(RQ7150_TEST_DATA_DIR) + "/crypto/vectors.json";
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot open " + path);
        std::ostringstream text;
        text << file.rdbuf();
        return boost::json::parse(text.str());
    }();
    return vectors;
}

std::string vectorString(const boost::json::value& object, std::string_view key) {
    return std::string(object.as_object().at(key).as_string());
}

std::exception_ptr failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the action raised no failure";
    return nullptr;
}

namespace {

// A failure that was never raised fails the test here instead of being read.
FailureInfo inspectRaised(const std::exception_ptr& failure) {
    if (!failure) {
        ADD_FAILURE() << "no failure to look at";
        return {"<no failure>", std::nullopt, nullptr};
    }
    return inspectFailure(failure);
}

}  // namespace

std::string typeNameOf(const std::exception_ptr& failure) { return inspectRaised(failure).typeName; }
std::optional<std::string> messageOf(const std::exception_ptr& failure) { return inspectRaised(failure).message; }
std::exception_ptr causeOf(const std::exception_ptr& failure) { return inspectRaised(failure).cause; }

}  // namespace rq7150::test
