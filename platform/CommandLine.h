#pragma once

#include <string>
#include <vector>

namespace rq7150::platform {

// The process's arguments without the program's own name, as UTF-8 texts. POSIX hands them
// over as bytes (taken as UTF-8) in argv; Windows has them as UTF-16 in its own command line,
// whatever the ANSI code page, and there argv is not used.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace rq7150::platform
