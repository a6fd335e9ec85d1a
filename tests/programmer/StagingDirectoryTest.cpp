#include "programmer/StagingDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>

#include "common/MissingResourceFailure.h"
#include "programmer/EmbeddedFiles.h"

namespace rq7150 {
namespace {

using std::filesystem::perms;

std::string contentOf(const std::filesystem::path& file) {
    std::string content(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

std::string asText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class StagingDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() / ("rq7150 staging test " + std::to_string(std::random_device()()));
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

TEST(EmbeddedFilesTest, CarriesTheBuildsFilesByteForByte) {
    EXPECT_EQ(asText(EmbeddedFiles::get("data/FXCoreCmdAsm.exe")), contentOf(RQ7150_EMBEDDED_PROGRAMMER));
    EXPECT_EQ(asText(EmbeddedFiles::get("data/HidSharp.dll")), contentOf(RQ7150_EMBEDDED_HID_LIBRARY));
    for (const char* name : {"data/Other.dll", "FXCoreCmdAsm.exe", "data/hidsharp.dll"}) {
        try {
            EmbeddedFiles::get(name);
            ADD_FAILURE() << name;
        } catch (const MissingResourceFailure& failure) {
            EXPECT_EQ(failure.message(), std::nullopt);
        }
    }
}

TEST_F(StagingDirectoryTest, EachCallMakesANewDirectoryWithBothFiles) {
    std::optional<platform::PrivateDirectory> first = StagingDirectory::create(root_);
    std::optional<platform::PrivateDirectory> second = StagingDirectory::create(root_);
    EXPECT_NE(first->path(), second->path());
    const std::vector<std::filesystem::path> directories = {first->path(), second->path()};
#ifdef _WIN32
    // Held: the run's programmer cannot be swapped or changed under it, while it still reads.
    for (const auto& directory : directories) {
        std::error_code error;
        std::filesystem::rename(directory, directory.string() + " aside", error);
        EXPECT_TRUE(error) << directory;
        for (const char* name : {"FXCoreCmdAsm.exe", "HidSharp.dll"}) {
            EXPECT_FALSE(std::filesystem::remove(directory / name, error)) << name;
            EXPECT_FALSE(std::ofstream(directory / name, std::ios::binary | std::ios::app).is_open()) << name;
        }
    }
#endif
    first.reset();
    second.reset();
    // Let go, nothing is deleted.
    for (const auto& directory : directories) {
        EXPECT_TRUE(directory.is_absolute());
        EXPECT_EQ(directory.parent_path(), std::filesystem::absolute(root_));
        const std::string name = directory.filename().string();
        const std::string digits = name.substr(3);
        EXPECT_TRUE(name.starts_with("rq_") && !digits.empty() && digits.size() <= 20 &&
                    digits.find_first_not_of("0123456789") == std::string::npos && (digits == "0" || digits[0] != '0'))
            << name;
        EXPECT_EQ(contentOf(directory / "FXCoreCmdAsm.exe"), asText(EmbeddedFiles::get("data/FXCoreCmdAsm.exe")));
        EXPECT_EQ(contentOf(directory / "HidSharp.dll"), asText(EmbeddedFiles::get("data/HidSharp.dll")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()),
                  2);
#ifndef _WIN32  // Windows keeps access in access lists, not in mode bits
        // Only the owner may enter; only the programmer is runnable.
        EXPECT_EQ(std::filesystem::status(directory).permissions() & perms::all, perms::owner_all);
        EXPECT_EQ(std::filesystem::status(directory / "FXCoreCmdAsm.exe").permissions() & perms::all, perms::owner_all);
        EXPECT_EQ(std::filesystem::status(directory / "HidSharp.dll").permissions() & perms::all,
                  perms::owner_read | perms::owner_write);
#endif
    }
}

TEST_F(StagingDirectoryTest, UnusableTempDirectoryGivesAPlainFailure) {
    std::ofstream(root_ / "regular") << "x";
    for (const auto& tempRoot : {root_ / "regular", root_ / "missing"}) {
        try {
            StagingDirectory::create(tempRoot);
            ADD_FAILURE() << tempRoot;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.typeName(), "Failure");
            ASSERT_TRUE(failure.message());
            EXPECT_TRUE(
                failure.message()->starts_with("Unable to create temp directory: " + (tempRoot / "rq_").string()))
                << *failure.message();
            EXPECT_EQ(failure.cause(), nullptr);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}

TEST_F(StagingDirectoryTest, MissingDataFileFailsAfterTheFilesBeforeIt) {
    const auto withoutHidLibrary = [](std::string_view name) -> std::span<const std::uint8_t> {
        if (name == "data/HidSharp.dll") throw MissingResourceFailure();
        return EmbeddedFiles::get(name);
    };
    EXPECT_THROW(StagingDirectory::create(root_, withoutHidLibrary), MissingResourceFailure);
    std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(root_), {});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(left[0] / "FXCoreCmdAsm.exe"));
    EXPECT_FALSE(std::filesystem::exists(left[0] / "HidSharp.dll"));
}

}  // namespace
}  // namespace rq7150
