#pragma once

#include <exception>
#include <optional>
#include <string>

namespace rq7150 {

// Base of every failure the system raises: a type name, an optional message and an optional
// cause (the very failure object that was caught, kept alive by the exception_ptr).
class Failure : public std::exception {
public:
    explicit Failure(std::optional<std::string> message = std::nullopt, std::exception_ptr cause = nullptr)
        : Failure("Failure", std::move(message), std::move(cause)) {}

    const std::string& typeName() const noexcept { return typeName_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }
    const char* what() const noexcept override;

protected:
    Failure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause);

private:
    std::string typeName_;
    std::optional<std::string> message_;
    std::exception_ptr cause_;
    std::string what_;
};

// What the system knows about any caught exception, ours or the standard library's.
struct FailureInfo {
    std::string typeName;
    std::optional<std::string> message;
    std::exception_ptr cause;
};

FailureInfo inspectFailure(const std::exception_ptr& failure);

// "Kind: message", or "Kind" alone when there is no message.
std::string shortDescription(const std::exception_ptr& failure);

// The failure's short description, then each cause in its chain as "Caused by: " and its short
// description, every line ending in CR LF.
std::string fullDescription(const std::exception_ptr& failure);

// True when the failure or one of its causes is of kind T.
template <typename T>
bool hasInChain(std::exception_ptr failure) {
    for (int depth = 0; failure && depth < 64; ++depth) {
        try {
            std::rethrow_exception(failure);
        } catch (const T&) {
            return true;
        } catch (...) {
            failure = inspectFailure(std::current_exception()).cause;
        }
    }
    return false;
}

template <typename T>
bool isKind(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const T&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace rq7150
