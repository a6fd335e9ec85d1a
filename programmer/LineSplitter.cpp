#include "programmer/LineSplitter.h"

#include <utility>

namespace rq7150 {

void LineSplitter::feed(std::span<const std::uint8_t> bytes, const LineHandler& onLine) {
    for (const std::uint8_t byte : bytes) {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (byte == '\n') continue;  // the LF of a CR LF
        }
        if (byte == '\n' || byte == '\r') {
            afterCarriageReturn_ = byte == '\r';
            std::string line = std::exchange(pending_, std::string());
            onLine(std::move(line));
        } else {
            pending_.push_back(static_cast<char>(byte));
        }
    }
}

void LineSplitter::finish(const LineHandler& onLine) {
    afterCarriageReturn_ = false;
    if (!pending_.empty()) onLine(std::exchange(pending_, std::string()));
}

}  // namespace rq7150
