#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rq7150::test {

// Looks at memory at the moment it is given back, for copies of a secret that nobody wiped:
// every block that OpenSSL frees or reallocates (through CRYPTO_set_mem_functions) and every
// block of the C++ heap (global operator new and delete, replaced in the binary that links this).
class FreedMemoryWatch {
public:
    struct Hit {
        std::size_t blockSize;
        // Where the block was allocated: OpenSSL's file and line, or the C++ heap.
        std::string origin;
    };

    // Puts the watch between OpenSSL and the C library. Must run before OpenSSL's first
    // allocation; false when it came too late.
    static bool installIntoOpenSsl();

    // From now on, every freed block that contains one of the patterns is a hit.
    static void start(std::vector<std::vector<std::uint8_t>> patterns);
    // Ends the watch and gives its hits.
    static std::vector<Hit> stop();
};

}  // namespace rq7150::test
