#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "json/SafeMap.h"
#include "platform/PrivateDirectory.h"

namespace rq7150 {

// The updater's static helpers.
class Util {
public:
    // Parses the command-line arguments (without the program's name) into the options map.
    static SafeMap processArgs(const std::vector<std::string>& args);

    // The failure's full printed description, every line ending in CR LF;
    // "<Unable to obtain stack trace.>" when it cannot be produced.
    static std::string getStackTrace(const std::exception_ptr& failure) noexcept;

    // Makes a new staging directory in the temporary directory and writes the two embedded
    // data files into it; gives it held, by its absolute path, for the rest of the run.
    static platform::PrivateDirectory stageExecutables();

    // Builds a new HTTP client and installs it as the shared one.
    static void initHttpClientSSL();

    // The update service's base address, ending in "/".
    static std::string getServerBaseURL(const SafeMap& options);
};

}  // namespace rq7150
