#include <string>
#include <vector>

#include <windows.h>

#include "update7150/UpdaterProcess.h"

namespace {

// The argument as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const wchar_t* argument) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

}  // namespace

// The wide entry: the arguments as the command line gave them, not squeezed through the ANSI
// code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int index = 1; index < argc; ++index) args.push_back(toUtf8(argv[index]));
    return rq7150::UpdaterProcess::run(args);
}
