#include "http/TrustRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "common/IOFailure.h"

namespace rq7150 {
namespace {

TEST(TrustRootsTest, TheSystemsRootsLoadOnce) {
    // Linux: libcurl's CA bundle; Windows: the ROOT certificate store.
    const std::shared_ptr<const TrustRoots> roots = TrustRoots::system();
    EXPECT_GT(roots->certificateCount(), 10u);
    EXPECT_EQ(TrustRoots::system(), roots);
}

TEST(TrustRootsTest, AFileWithoutUsableCertificatesIsAnIOFailure) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no such file
        const char* messageStart;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "Cannot read the root certificates '"},
        {"empty", "", "No usable root certificate in '"},
        {"text", "this is not a certificate\n", "No usable root certificate in '"},
        {"corrupt block", "-----BEGIN CERTIFICATE-----\nMIIB!!!!\n-----END CERTIFICATE-----\n",
         "Malformed root certificates in '"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("rq7150-roots-" + std::to_string(std::random_device()()));
        if (c.content) std::ofstream(file, std::ios::binary) << *c.content;
        try {
            TrustRoots::fromPemFile(file);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const IOFailure& failure) {
            ASSERT_TRUE(failure.message()) << c.name;
            EXPECT_TRUE(failure.message()->starts_with(c.messageStart)) << c.name << ": " << *failure.message();
        }
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace rq7150
