#include <string>
#include <vector>

#include "update7150/UpdaterProcess.h"

int main(int argc, char** argv) {
    // POSIX hands the arguments over as bytes; they are taken as UTF-8.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return rq7150::UpdaterProcess::run(args);
}
