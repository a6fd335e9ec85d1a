#include "update7150/Util.h"

#include <algorithm>

#include "common/Failure.h"
#include "common/RQ7150Constants.h"
#include "common/TextEdits.h"
#include "http/HttpClient.h"
#include "platform/TempDirectory.h"
#include "programmer/StagingDirectory.h"
#include "update7150/Constants.h"

namespace rq7150 {

SafeMap Util::processArgs(const std::vector<std::string>& args) {
    SafeMap options;
    for (const std::string& arg : args) {
        std::string_view remaining = arg;
        if (remaining.starts_with('-')) remaining.remove_prefix(1);
        std::string name;
        std::string value;
        switch (std::count(remaining.begin(), remaining.end(), '=')) {
            case 0: name = trimControlsAndBlanks(remaining); break;
            case 1: {
                const auto equals = remaining.find('=');
                name = trimControlsAndBlanks(remaining.substr(0, equals));
                value = trimControlsAndBlanks(remaining.substr(equals + 1));
                break;
            }
            default: break;  // more than one "=": the empty name with the empty value
        }
        options.put(std::move(name), std::move(value));
    }
    return options;
}

std::string Util::getStackTrace(const std::exception_ptr& failure) noexcept {
    // An exception leaving a noexcept function would end the process, so a failed description
    // becomes fixed text.
    try {
        return fullDescription(failure);
    } catch (...) {
        return "<Unable to obtain stack trace.>";
    }
}

platform::PrivateDirectory Util::stageExecutables() {
    return StagingDirectory::create(platform::systemTempDirectory());
}

void Util::initHttpClientSSL() { HttpClient::installShared(); }

std::string Util::getServerBaseURL(const SafeMap& options) {
    // Presence alone decides: the option overrides the built-in address even with an empty value.
    if (!options.containsKey(Constants::optionServer)) return std::string(RQ7150Constants::serviceUrl);
    return "http://" + replaceAll(options.getStr(Constants::optionServer), "https:", "http:") + "/qvw/";
}

}  // namespace rq7150
