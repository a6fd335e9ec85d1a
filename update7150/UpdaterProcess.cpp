#include "update7150/UpdaterProcess.h"

#include <exception>
#include <string_view>

#include "platform/Console.h"
#include "update7150/AsyncStreamReader.h"
#include "update7150/Update7150.h"
#include "update7150/Util.h"

namespace rq7150 {
namespace {

void writeLines(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        platform::Console::writeLine(platform::ConsoleStream::Err, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
}

}  // namespace

int UpdaterProcess::run(const std::vector<std::string>& args) {
    platform::Console::prepare();
    int status = 0;
    try {
        Update7150::main(args);
    } catch (...) {
        writeLines(Util::getStackTrace(std::current_exception()));
        status = 1;
    }
    // The programmer's last lines are echoed in full before the process ends.
    AsyncStreamReader::joinAll();
    return status;
}

}  // namespace rq7150
