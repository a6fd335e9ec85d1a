#include <gtest/gtest.h>

#include "platform/Console.h"
#include "programmer/AsyncStreamReader.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // As in the updater: a child that goes away must cost a write, not the test process.
    rq7150::platform::Console::prepare();
    const int status = RUN_ALL_TESTS();
    rq7150::AsyncStreamReader::joinAll();
    return status;
}
