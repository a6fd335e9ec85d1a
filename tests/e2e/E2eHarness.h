#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "platform/Process.h"

namespace rq7150::e2e {

// A fresh directory for one case: the simulated device, the service's records, payload files
// and (on Linux) the updater's staging directories. Removed when the case has passed; kept for
// a look when it has failed.
class CaseDirectory {
public:
    explicit CaseDirectory(const std::string& name);
    ~CaseDirectory();
    CaseDirectory(const CaseDirectory&) = delete;
    CaseDirectory& operator=(const CaseDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path deviceDir() const { return path_ / "device"; }
    std::filesystem::path write(const std::string& fileName, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// The local update service, started for one case; it stops when this object closes its input,
// and is ended should it not.
class LocalService {
public:
    LocalService(const CaseDirectory& caseDir, const std::vector<std::string>& extraArgs);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<boost::json::object> reports() const;
    // The reports recorded whole so far; cheap enough to ask while the updater runs.
    std::size_t reportCount() const;
    std::vector<boost::json::object> requests() const;

private:
    std::unique_ptr<platform::Process> process_;
    std::filesystem::path reportsFile_;
    std::filesystem::path requestsFile_;
    int port_ = 0;
};

// A port on 127.0.0.1 held bound but not listening for as long as the object lives: a connection
// to it is refused, and no other program on the machine can listen on it meanwhile, as it could
// on any fixed port number.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = -1;
    int port_ = 0;
};

struct UpdaterRun {
    int exitStatus = 0;
    std::string out;
    std::string err;

    // The lines without their CR LF; false from allLinesEndInCrLf when one does not end so.
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
    bool allLinesEndInCrLf() const;
    // The JSON status lines of standard output, in order (echoed programmer lines left out).
    std::vector<boost::json::object> statusLines() const;
};

// Runs the updater with the arguments, the stand-in programmer's knobs in its environment and
// the device in the case directory. onOutLine, when given, sees each line of standard output
// (without its line end) the moment it arrives, while the updater goes on. The updater does not
// outlive the call, also when it fails.
UpdaterRun runUpdater(const CaseDirectory& caseDir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment = {},
                      const std::function<void(const std::string&)>& onOutLine = {});

// True when the suite drives the Windows build under Wine.
bool underWine();

// An Intel HEX program of a few data records, different for each seed.
std::string hexProgram(int seed);

}  // namespace rq7150::e2e
