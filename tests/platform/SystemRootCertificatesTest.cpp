#include "platform/SystemRootCertificates.h"

#include <gtest/gtest.h>

namespace rq7150::platform {
namespace {

TEST(SystemRootCertificatesTest, ComeFromTheSystemStoreWhereThereIsOne) {
    const std::optional<std::vector<Bytes>> certificates = SystemRootCertificates::load();
#ifdef _WIN32
    ASSERT_TRUE(certificates);
    ASSERT_FALSE(certificates->empty());
    for (const Bytes& der : *certificates) {
        // Each one a DER SEQUENCE with a long-form length, as every certificate is.
        ASSERT_GE(der.size(), 4u);
        EXPECT_EQ(der[0], 0x30);
        EXPECT_EQ(der[1] & 0x80, 0x80);
    }
#else
    // POSIX keeps its roots in a file that the TLS library reads.
    EXPECT_FALSE(certificates);
#endif
}

}  // namespace
}  // namespace rq7150::platform
