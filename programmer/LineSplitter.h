#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace rq7150 {

// Cuts a byte stream, fed piece by piece, into lines. A line ends at LF, at CR, or at CR LF,
// which is one end even when CR and LF arrive in different pieces; the end is not part of the
// line. Holds at most one unfinished line.
class LineSplitter {
public:
    using LineHandler = std::function<void(std::string line)>;

    void feed(std::span<const std::uint8_t> bytes, const LineHandler& onLine);
    // The end of the stream: a last line without an end is handed on.
    void finish(const LineHandler& onLine);

private:
    std::string pending_;
    bool afterCarriageReturn_ = false;
};

}  // namespace rq7150
