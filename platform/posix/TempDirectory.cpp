#include "platform/TempDirectory.h"

#include <cstdlib>

namespace rq7150::platform {

std::filesystem::path systemTempDirectory() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::temp_directory_path(error);
    if (!error) return path;
    // The library refuses a named directory that does not exist; the name is still what the
    // system says, and creating something in it then fails with a clear message.
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

}  // namespace rq7150::platform
