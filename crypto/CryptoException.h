#pragma once

#include "common/Failure.h"

#include <string>

namespace rq7150 {

// The failure the crypto packet library declares: a key that cannot be read, data that does not
// encrypt or decrypt, packet bytes that do not parse. It sits directly under Failure so that no
// handler for a more specific kind (I/O, invalid input, illegal state) catches it by accident.
class CryptoException : public Failure {
public:
    explicit CryptoException(std::string message) : Failure("CryptoException", std::move(message), nullptr) {}
    CryptoException(std::string message, std::exception_ptr cause)
        : Failure("CryptoException", std::move(message), std::move(cause)) {}
};

}  // namespace rq7150
