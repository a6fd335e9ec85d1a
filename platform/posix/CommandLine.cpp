#include "platform/CommandLine.h"

namespace rq7150::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    if (argc <= 1 || argv == nullptr) return {};
    return {argv + 1, argv + argc};
}

}  // namespace rq7150::platform
