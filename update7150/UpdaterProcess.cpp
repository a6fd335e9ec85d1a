#include "update7150/UpdaterProcess.h"

#include <exception>

#include "crypto/OpenSslLibrary.h"
#include "platform/Console.h"
#include "programmer/AsyncStreamReader.h"
#include "update7150/Update7150.h"
#include "update7150/Util.h"

namespace rq7150 {

int UpdaterProcess::run(const std::vector<std::string>& args) {
    platform::Console::prepare();
    int status = 0;
    try {
        // Before the first use of OpenSSL, the staging directory's random name in step 1.
        OpenSslLibrary::initialise();
        Update7150::main(args);
    } catch (...) {
        platform::Console::writeLines(platform::ConsoleStream::Err, Util::getStackTrace(std::current_exception()));
        status = 1;
    }
    // The programmer's last lines are echoed in full before the process ends.
    AsyncStreamReader::joinAll();
    return status;
}

}  // namespace rq7150
