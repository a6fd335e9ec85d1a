#include "platform/TempDirectory.h"

#include <gtest/gtest.h>

namespace rq7150::platform {
namespace {

TEST(TempDirectoryTest, SystemTempDirectoryIsAbsolute) { EXPECT_TRUE(systemTempDirectory().is_absolute()); }

}  // namespace
}  // namespace rq7150::platform
