#pragma once

#include <string>
#include <vector>

namespace rq7150 {

// One process of the updater around Update7150::main: console set-up, the end after a normal
// return (once every reader thread has finished) and the end after a failure escaped the run.
class UpdaterProcess {
public:
    // The arguments without the program's name, as UTF-8; returns the process exit status.
    static int run(const std::vector<std::string>& args);
};

}  // namespace rq7150
