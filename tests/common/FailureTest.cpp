/*
 * Pins down how failures are described and how their causes are followed. Failure values are
 * turned into exception pointers, and chains are built from the inside out by passing one captured
 * pointer to the constructor of the next failure. Descriptions are compared as exact text, so a
 * changed kind name, prefix or line end shows up here.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "common/Failure.h"
#include "common/IOFailure.h"
#include "common/RequestFailure.h"
#include "common/TimeoutFailure.h"

namespace rq7150 {
namespace {

// T is deduced from the argument and stored under that static type, so the failure keeps its
// concrete kind for the later checks.
template <typename T>
std::exception_ptr capture(T failure) {
    return std::make_exception_ptr(std::move(failure));
}

TEST(FailureTest, DescriptionListsKindMessageAndEveryCause) {
    const auto timeout = capture(TimeoutFailure("read timed out after 30000 ms"));
    // The request's message is itself the short description of its cause, which is why the
    // time-out text appears twice in the expected output.
    const auto request = capture(RequestFailure(shortDescription(timeout), timeout));
    const auto outer = capture(Failure("wrapped", request));

    EXPECT_EQ(fullDescription(outer),
              "Failure: wrapped\r\n"
              "Caused by: RequestFailure: TimeoutFailure: read timed out after 30000 ms\r\n"
              "Caused by: TimeoutFailure: read timed out after 30000 ms\r\n");
}

TEST(FailureTest, FailureWithoutMessageShowsItsKindAlone) {
    EXPECT_EQ(fullDescription(capture(IOFailure())), "IOFailure\r\n");
    // An absent message is nullopt, not an empty string; that is what drops the ": " after the
    // kind.
    EXPECT_EQ(inspectFailure(capture(IOFailure())).message, std::nullopt);
}

TEST(FailureTest, CauseIsTheVeryObjectThatWasCaught) {
    const auto cause = capture(TimeoutFailure("late"));
    const RequestFailure failure("TimeoutFailure: late", cause);
    // Exception pointers compare equal only when they refer to the same object, so a copy of the
    // cause would fail here.
    EXPECT_EQ(failure.cause(), cause);
    EXPECT_TRUE(isKind<TimeoutFailure>(failure.cause()));
    EXPECT_TRUE(isKind<IOFailure>(failure.cause()));  // a time-out is an I/O failure
    EXPECT_FALSE(isKind<RequestFailure>(failure.cause()));
}

TEST(FailureTest, StandardLibraryFailuresGetNamesOfTheirOwn) {
    EXPECT_EQ(shortDescription(capture(std::bad_alloc())), "OutOfMemory");
    EXPECT_EQ(shortDescription(capture(std::runtime_error("boom"))), "StandardFailure: boom");
    // An int can be thrown too, but it has no type the description knows and no message to show.
    EXPECT_EQ(shortDescription(std::make_exception_ptr(42)), "UnknownFailure");
}

TEST(FailureTest, HasInChainFindsAKindAmongTheCauses) {
    const auto timeout = capture(TimeoutFailure("late"));
    // The time-out sits two levels down, so looking at the direct cause alone would not find it.
    const auto outer = capture(Failure("outer", capture(RequestFailure("r", timeout))));
    EXPECT_TRUE(hasInChain<TimeoutFailure>(outer));
    EXPECT_FALSE(hasInChain<TimeoutFailure>(capture(Failure("alone"))));
}

}  // namespace
}  // namespace rq7150
