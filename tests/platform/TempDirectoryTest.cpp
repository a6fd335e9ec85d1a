/*
 * Checks the platform helpers that create private directories and write whole files, against the
 * real file system. The fixture gives each test a fresh scratch directory and removes it with its
 * contents afterwards, so the tests share nothing. Results are read back through the standard
 * library, not through the code under test. Mode bits are compared only outside Windows.
 */
#include "platform/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "common/IOFailure.h"
#include "platform/WholeFile.h"

namespace rq7150::platform {
namespace {

using std::filesystem::perms;

class TempDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps parallel or repeated runs apart, and the blanks send paths with
        // spaces through the code under test.
        scratch_ = std::filesystem::temp_directory_path() / ("rq7150 tempdir test " + std::to_string(std::random_device()()));
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    static std::string contentOf(const std::filesystem::path& file) {
        std::string content(std::filesystem::file_size(file), '\0');
        // Binary mode matters: a text-mode read on Windows would alter line ends and no longer
        // match the file size taken above.
        std::ifstream(file, std::ios::binary).read(content.data(), static_cast<std::streamsize>(content.size()));
        return content;
    }

    std::filesystem::path scratch_;
};

TEST_F(TempDirectoryTest, SystemTempDirectoryIsAbsolute) { EXPECT_TRUE(systemTempDirectory().is_absolute()); }

TEST_F(TempDirectoryTest, CreatesAPrivateDirectoryOnceOnly) {
    const std::filesystem::path directory = scratch_ / "rq_1";
    EXPECT_TRUE(createPrivateDirectory(directory));
#ifndef _WIN32  // Windows keeps access in the directory's access list, not in mode bits
    EXPECT_EQ(std::filesystem::status(directory).permissions() & perms::all, perms::owner_all);
#endif
    // False means that the name is already taken, whether by a directory or, as below, by a
    // regular file. Other obstacles throw instead.
    EXPECT_FALSE(createPrivateDirectory(directory));
    std::ofstream(scratch_ / "file") << "x";
    EXPECT_FALSE(createPrivateDirectory(scratch_ / "file"));
}

TEST_F(TempDirectoryTest, CreationFailureNamesThePathAndTheReason) {
    std::ofstream(scratch_ / "regular") << "x";
    // Neither parent can hold a directory: one is a regular file, the other does not exist.
    for (const auto& parent : {scratch_ / "regular", scratch_ / "missing"}) {
        try {
            createPrivateDirectory(parent / "rq_2");
            ADD_FAILURE() << "no failure for " << parent;
        } catch (const IOFailure& failure) {
            ASSERT_TRUE(failure.message());
            EXPECT_NE(failure.message()->find((parent / "rq_2").string()), std::string::npos);
        }
    }
}

TEST_F(TempDirectoryTest, WritesWholeFilesWithTheirAccess) {
    const std::filesystem::path program = scratch_ / "program";
    const std::filesystem::path library = scratch_ / "library";
    std::vector<std::uint8_t> content(100000);
    // The cast keeps the low 8 bits, so index 37 gives 259 - 256 = 3. Since 7 is odd, all 256 byte
    // values occur, zero and line ends among them.
    for (std::size_t index = 0; index < content.size(); ++index) content[index] = static_cast<std::uint8_t>(index * 7);
    std::ofstream(library) << std::string(200000, 'o');  // an existing file is emptied first

    writeWholeFile(program, content, FileAccess::OwnerExecutable);
    writeWholeFile(library, content, FileAccess::OwnerReadWrite);

    for (const auto& file : {program, library}) EXPECT_EQ(contentOf(file), std::string(content.begin(), content.end()));
#ifndef _WIN32  // Windows has no mode bits: a file runs by its name
    EXPECT_EQ(std::filesystem::status(program).permissions() & perms::all, perms::owner_all);
    EXPECT_EQ(std::filesystem::status(library).permissions() & perms::all, perms::owner_read | perms::owner_write);
#endif
    EXPECT_THROW(writeWholeFile(scratch_ / "missing" / "file", content, FileAccess::OwnerReadWrite), IOFailure);
}

}  // namespace
}  // namespace rq7150::platform
