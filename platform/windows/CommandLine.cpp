#include "platform/CommandLine.h"

#include <memory>

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t** block) const noexcept { LocalFree(block); }
};

}  // namespace

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> wideArguments(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wideArguments) return arguments;
    // An unpaired surrogate becomes U+FFFD.
    for (int index = 1; index < count; ++index) arguments.push_back(WindowsText::toUtf8(wideArguments.get()[index]));
    return arguments;
}

}  // namespace rq7150::platform
