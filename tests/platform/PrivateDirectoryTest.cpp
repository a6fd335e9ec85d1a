#include "platform/PrivateDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>

#include "common/IOFailure.h"
#include "platform/Process.h"

namespace rq7150::platform {
namespace {

using std::filesystem::perms;

#ifdef _WIN32
constexpr const char* programSuffix = ".exe";
#else
constexpr const char* programSuffix = "";
#endif

std::string contentOf(const std::filesystem::path& file) {
    std::string content(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    const std::string content = contentOf(file);
    return std::vector<std::uint8_t>(content.begin(), content.end());
}

std::string readAll(InputPipe& pipe) {
    std::string text;
    std::array<std::uint8_t, 4096> buffer;
    for (std::size_t count; (count = pipe.read(buffer)) > 0;) text.append(buffer.begin(), buffer.begin() + count);
    return text;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

class PrivateDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::filesystem::temp_directory_path() /
                   ("rq7150 private dir test " + std::to_string(std::random_device()()));
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    std::filesystem::path scratch_;
};

TEST_F(PrivateDirectoryTest, CreatesADirectoryOnceOnly) {
    const std::filesystem::path path = scratch_ / "rq_1";
    std::optional<PrivateDirectory> directory = PrivateDirectory::create(path);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->path(), path);
    EXPECT_TRUE(std::filesystem::is_directory(path));
#ifndef _WIN32  // Windows keeps access in the directory's access list, not in mode bits
    EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_all);
#endif
    EXPECT_NO_THROW(directory->checkUnchanged());
    EXPECT_FALSE(PrivateDirectory::create(path));
    std::ofstream(scratch_ / "file") << "x";
    EXPECT_FALSE(PrivateDirectory::create(scratch_ / "file"));
}

TEST_F(PrivateDirectoryTest, CreationFailureNamesThePathAndTheReason) {
    std::ofstream(scratch_ / "regular") << "x";
    for (const auto& parent : {scratch_ / "regular", scratch_ / "missing"}) {
        try {
            PrivateDirectory::create(parent / "rq_2");
            ADD_FAILURE() << "no failure for " << parent;
        } catch (const IOFailure& failure) {
            ASSERT_TRUE(failure.message());
            EXPECT_NE(failure.message()->find((parent / "rq_2").string()), std::string::npos);
        }
    }
}

TEST_F(PrivateDirectoryTest, WritesWholeFilesWithTheirAccess) {
    std::optional<PrivateDirectory> directory = PrivateDirectory::create(scratch_ / "rq_3");
    ASSERT_TRUE(directory);
    std::vector<std::uint8_t> content(100000);
    for (std::size_t index = 0; index < content.size(); ++index) content[index] = static_cast<std::uint8_t>(index * 7);
    std::ofstream(directory->path() / "library") << std::string(200000, 'o');  // an existing file is emptied first

    directory->writeFile("program", content, FileAccess::OwnerExecutable);
    directory->writeFile("library", content, FileAccess::OwnerReadWrite);

    for (const char* name : {"program", "library"}) {
        EXPECT_EQ(contentOf(directory->path() / name), std::string(content.begin(), content.end()));
    }
#ifndef _WIN32  // Windows has no mode bits: a file runs by its name
    EXPECT_EQ(std::filesystem::status(directory->path() / "program").permissions() & perms::all, perms::owner_all);
    EXPECT_EQ(std::filesystem::status(directory->path() / "library").permissions() & perms::all,
              perms::owner_read | perms::owner_write);
#endif
    EXPECT_THROW(directory->writeFile("missing/file", content, FileAccess::OwnerReadWrite), IOFailure);
}

#ifndef _WIN32
TEST_F(PrivateDirectoryTest, PathThatNoLongerNamesItIsAnIOFailure) {
    const std::filesystem::path path = scratch_ / "rq_4";
    const std::filesystem::path aside = scratch_ / "rq_4 aside";
    std::optional<PrivateDirectory> directory = PrivateDirectory::create(path);
    ASSERT_TRUE(directory);
    const auto expectFailure = [&](const std::string& reason) {
        try {
            directory->checkUnchanged();
            ADD_FAILURE() << "no failure: " << reason;
        } catch (const IOFailure& failure) {
            EXPECT_EQ(failure.message(), path.string() + ": " + reason);
        }
    };

    // Moved aside, another directory of the same owner and mode in its place.
    std::filesystem::rename(path, aside);
    std::filesystem::create_directory(path);
    std::filesystem::permissions(path, perms::owner_all, std::filesystem::perm_options::replace);
    expectFailure("no longer the directory that was made there");
    // A link to it in its place.
    std::filesystem::remove(path);
    std::filesystem::create_directory_symlink(aside, path);
    expectFailure("no longer the directory that was made there");
    // Nothing in its place.
    std::filesystem::remove(path);
    expectFailure("No such file or directory");
    // Back in its place, but open to others.
    std::filesystem::rename(aside, path);
    EXPECT_NO_THROW(directory->checkUnchanged());
    std::filesystem::permissions(path, perms::owner_all | perms::others_exec, std::filesystem::perm_options::replace);
    expectFailure("no longer a directory of this user's alone");
}
#else
TEST_F(PrivateDirectoryTest, NobodyMovesOrChangesItWhileItIsHeld) {
    const std::filesystem::path path = scratch_ / "rq_4";
    std::optional<PrivateDirectory> directory = PrivateDirectory::create(path);
    ASSERT_TRUE(directory);
    const std::vector<std::uint8_t> content = {'h', 'e', 'l', 'd'};
    directory->writeFile("file", content, FileAccess::OwnerReadWrite);
    std::error_code error;
    std::filesystem::rename(path, scratch_ / "rq_4 aside", error);
    EXPECT_TRUE(error) << "the directory was moved";
    std::filesystem::rename(path / "file", path / "file2", error);
    EXPECT_TRUE(error) << "the file was renamed";
    EXPECT_FALSE(std::filesystem::remove(path / "file", error));
    EXPECT_TRUE(error) << "the file was removed";
    EXPECT_FALSE(std::ofstream(path / "file", std::ios::binary | std::ios::app).is_open())
        << "the file opened for writing";
    EXPECT_EQ(contentOf(path / "file"), "held");
    EXPECT_NO_THROW(directory->checkUnchanged());
    // Let go, it is an ordinary directory again.
    directory.reset();
    EXPECT_TRUE(std::filesystem::remove(path / "file"));
}
#endif

TEST_F(PrivateDirectoryTest, ChildStartsInTheHeldDirectory) {
    const std::filesystem::path path = scratch_ / "rq_5";
    std::optional<PrivateDirectory> directory = PrivateDirectory::create(path);
    ASSERT_TRUE(directory);
    const std::string program = std::string("child") + programSuffix;
    directory->writeFile(program, bytesOf(RQ7150_TEST_CHILD), FileAccess::OwnerExecutable);
    std::filesystem::path expectedDirectory = path;
#ifndef _WIN32
    // Moved aside, an empty directory in its place: the child still starts, from the held one.
    expectedDirectory = scratch_ / "rq_5 aside";
    std::filesystem::rename(path, expectedDirectory);
    std::filesystem::create_directory(path);
#endif
    Process child(program, {"args", "x"}, *directory);
    child.input().close();
    const std::string output = readAll(*child.output());
    EXPECT_EQ(firstLine(output), expectedDirectory.string()) << output;
    EXPECT_EQ(child.waitForExit(), 0);
}

}  // namespace
}  // namespace rq7150::platform
