#include "platform/CommandLine.h"
#include "update7150/UpdaterProcess.h"

int main(int argc, char** argv) {
    return rq7150::UpdaterProcess::run(rq7150::platform::commandLineArguments(argc, argv));
}
