#include "programmer/EmbeddedFiles.h"

#include <array>
#include <cstddef>

#include "common/MissingResourceFailure.h"

// Generated at build time from the files that the build settings name.
namespace rq7150::embedded {
extern const std::uint8_t programmerFile[];
extern const std::size_t programmerFileSize;
extern const std::uint8_t hidLibraryFile[];
extern const std::size_t hidLibraryFileSize;
}  // namespace rq7150::embedded

namespace rq7150 {
namespace {

struct EmbeddedFile {
    std::string_view name;
    const std::uint8_t* content;
    const std::size_t* size;
};

const std::array<EmbeddedFile, 2> embeddedFiles = {{
    {"data/FXCoreCmdAsm.exe", embedded::programmerFile, &embedded::programmerFileSize},
    {"data/HidSharp.dll", embedded::hidLibraryFile, &embedded::hidLibraryFileSize},
}};

}  // namespace

std::span<const std::uint8_t> EmbeddedFiles::get(std::string_view name) {
    for (const EmbeddedFile& file : embeddedFiles) {
        if (file.name == name) return {file.content, *file.size};
    }
    throw MissingResourceFailure();
}

}  // namespace rq7150
