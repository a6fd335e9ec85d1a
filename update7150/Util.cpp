#include "update7150/Util.h"

#include <algorithm>

#include "common/Failure.h"
#include "common/RQ7150Constants.h"
#include "platform/TempDirectory.h"
#include "update7150/Constants.h"
#include "update7150/HttpClient.h"
#include "update7150/StagingDirectory.h"

namespace rq7150 {
namespace {

// Removes every character at or below U+0020 from both ends.
std::string trimControlAndBlank(std::string_view text) {
    const auto isTrimmed = [](char character) { return static_cast<unsigned char>(character) <= 0x20; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto position = text.find(from); position != std::string::npos; position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

}  // namespace

SafeMap Util::processArgs(const std::vector<std::string>& args) {
    SafeMap options;
    for (const std::string& arg : args) {
        std::string_view remaining = arg;
        if (remaining.starts_with('-')) remaining.remove_prefix(1);
        std::string name;
        std::string value;
        switch (std::count(remaining.begin(), remaining.end(), '=')) {
            case 0:
                name = trimControlAndBlank(remaining);
                break;
            case 1: {
                const auto equals = remaining.find('=');
                name = trimControlAndBlank(remaining.substr(0, equals));
                value = trimControlAndBlank(remaining.substr(equals + 1));
                break;
            }
            default:
                break;  // more than one "=": the empty name with the empty value
        }
        options.put(std::move(name), std::move(value));
    }
    return options;
}

std::string Util::getStackTrace(const std::exception_ptr& failure) noexcept {
    try {
        return fullDescription(failure);
    } catch (...) {
        return "<Unable to obtain stack trace.>";
    }
}

std::filesystem::path Util::stageExecutables() { return StagingDirectory::create(platform::systemTempDirectory()); }

void Util::initHttpClientSSL() { HttpClient::installShared(); }

std::string Util::getServerBaseURL(const SafeMap& options) {
    if (!options.containsKey(Constants::optionServer)) return std::string(RQ7150Constants::serviceUrl);
    return "http://" + replaceAll(options.getStr(Constants::optionServer), "https:", "http:") + "/qvw/";
}

}  // namespace rq7150
