#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace rq7150::service {

// A file to which the service appends one JSON text per line, from any of its threads.
class JsonLineLog {
public:
    // IOFailure when the file cannot be opened for appending.
    explicit JsonLineLog(const std::filesystem::path& file);

    // The text compacted onto one line when it is JSON, else written as a JSON string.
    void append(std::string_view text);

private:
    std::mutex lock_;
    std::ofstream stream_;
};

}  // namespace rq7150::service
