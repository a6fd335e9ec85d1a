#include "platform/NameResolver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/UnknownHostFailure.h"

namespace rq7150::platform {
namespace {

bool holds(const std::vector<std::string>& addresses, const std::string& address) {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

TEST(NameResolverTest, GivesTheAddressesOfANameAsNumericText) {
    const std::vector<std::string> loopback = NameResolver::addressesOf("localhost");
    EXPECT_TRUE(holds(loopback, "127.0.0.1") || holds(loopback, "::1")) << loopback.front();
    EXPECT_EQ(NameResolver::addressesOf("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
}

TEST(NameResolverTest, ANameThatDoesNotResolveIsAnUnknownHost) {
    try {
        NameResolver::addressesOf("updates.rq7150.invalid");
        ADD_FAILURE() << "a name under .invalid resolved";
    } catch (const UnknownHostFailure& failure) {
        ASSERT_TRUE(failure.message());
        EXPECT_TRUE(failure.message()->starts_with("Could not resolve host: updates.rq7150.invalid ("))
            << *failure.message();
    }
}

}  // namespace
}  // namespace rq7150::platform
