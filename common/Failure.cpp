/*
 * Turns caught exceptions into uniform FailureInfo values and readable text. inspectFailure is the
 * single place that classifies an exception; both description functions build on it, and
 * fullDescription also follows the causes it reports, which only Failure objects carry.
 */
#include "common/Failure.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace rq7150 {

Failure::Failure(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
    : typeName_(std::move(typeName)), message_(std::move(message)), cause_(std::move(cause)) {
    // Reads the members, not the parameters, which the initialiser list has already moved from.
    // Storing the text lets what() return a pointer that stays valid as long as the object lives.
    what_ = message_ ? typeName_ + ": " + *message_ : typeName_;
}

const char* Failure::what() const noexcept { return what_.c_str(); }

FailureInfo inspectFailure(const std::exception_ptr& failure) {
    try {
        // Handlers are tried in order, so Failure and the specific standard types must come before
        // std::exception, their common base.
        std::rethrow_exception(failure);
    } catch (const Failure& ours) {
        return {ours.typeName(), ours.message(), ours.cause()};
    } catch (const std::bad_alloc&) {
        return {"OutOfMemory", std::nullopt, nullptr};
    } catch (const std::system_error& error) {
        return {"SystemError", error.what(), nullptr};
    } catch (const std::out_of_range& error) {
        return {"IndexOutOfRange", error.what(), nullptr};
    } catch (const std::exception& error) {
        return {"StandardFailure", error.what(), nullptr};
    } catch (...) {
        return {"UnknownFailure", std::nullopt, nullptr};
    }
}

std::string shortDescription(const std::exception_ptr& failure) {
    const FailureInfo info = inspectFailure(failure);
    return info.message ? info.typeName + ": " + *info.message : info.typeName;
}

std::string fullDescription(const std::exception_ptr& failure) {
    std::string description = shortDescription(failure) + "\r\n";
    // A cause chain is short; the bound only guards against a chain that loops.
    std::exception_ptr cause = inspectFailure(failure).cause;
    for (int depth = 0; cause && depth < 64; ++depth) {
        description += "Caused by: " + shortDescription(cause) + "\r\n";
        cause = inspectFailure(cause).cause;
    }
    return description;
}

}  // namespace rq7150
