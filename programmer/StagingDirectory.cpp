#include "programmer/StagingDirectory.h"

#include <array>
#include <optional>
#include <string>

#include <openssl/rand.h>

#include "common/Failure.h"
#include "common/RQ7150Constants.h"
#include "common/TextEdits.h"
#include "programmer/EmbeddedFiles.h"

namespace rq7150 {
namespace {

constexpr std::string_view namePrefix = "rq_";
constexpr std::string_view embeddedFolder = "data/";
// A random 64-bit name collides with an existing entry practically never; a run of
// collisions this long means the file system answers "exists" to everything.
constexpr int maximumNameDraws = 1000;

struct StagedFile {
    std::string_view fileName;
    platform::FileAccess access;
};

// The programmer runs from the staging directory, so it alone is made runnable.
constexpr std::array<StagedFile, 2> stagedFiles = {{
    {RQ7150Constants::programmerFileName, platform::FileAccess::OwnerExecutable},
    {RQ7150Constants::hidLibraryFileName, platform::FileAccess::OwnerReadWrite},
}};

std::uint64_t randomNumber() {
    std::uint64_t number = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof number) != 1) {
        throw Failure("The random source failed");
    }
    return number;
}

platform::PrivateDirectory createNewDirectory(const std::filesystem::path& tempRoot) {
    for (int draw = 0; draw < maximumNameDraws; ++draw) {
        const std::filesystem::path candidate =
            std::filesystem::absolute(tempRoot / (std::string(namePrefix) + std::to_string(randomNumber())));
        if (std::optional<platform::PrivateDirectory> directory = platform::PrivateDirectory::create(candidate)) {
            return std::move(*directory);
        }
    }
    throw Failure("no unused directory name found in " + utf8Text(tempRoot));
}

}  // namespace

platform::PrivateDirectory StagingDirectory::create(const std::filesystem::path& tempRoot) {
    return create(tempRoot, EmbeddedFiles::get);
}

platform::PrivateDirectory StagingDirectory::create(const std::filesystem::path& tempRoot,
                                                    const EmbeddedFileLookup& lookup) {
    std::optional<platform::PrivateDirectory> stagingDir;
    try {
        stagingDir.emplace(createNewDirectory(tempRoot));
    } catch (...) {
        // The message carries what went wrong; the failure itself is deliberately not kept.
        throw Failure("Unable to create temp directory: " +
                      inspectFailure(std::current_exception()).message.value_or("null"));
    }
    std::error_code error;
    if (!std::filesystem::is_directory(stagingDir->path(), error)) {
        throw Failure("Unable to create a temporary directory for staging files");
    }
    for (const StagedFile& file : stagedFiles) {
        const std::span<const std::uint8_t> content = lookup(std::string(embeddedFolder) + std::string(file.fileName));
        stagingDir->writeFile(file.fileName, content, file.access);
    }
    return std::move(*stagingDir);
}

}  // namespace rq7150
