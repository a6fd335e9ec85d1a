#include "FreedMemoryWatch.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    // Before anything calls into OpenSSL: it takes a replacement only before its first allocation.
    if (!rq7150::test::FreedMemoryWatch::installIntoOpenSsl()) {
        std::fputs("OpenSSL allocated before its allocator could be replaced\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
