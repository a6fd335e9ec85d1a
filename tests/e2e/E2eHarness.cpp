#include "E2eHarness.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace rq7150::e2e {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset and gives the fallback.
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string readAll(platform::InputPipe& pipe, const std::function<void(const std::string&)>& onLine = {}) {
    std::string text;
    std::size_t lineStart = 0;
    std::uint8_t buffer[65536];
    while (const std::size_t count = pipe.read(buffer)) {
        text.append(reinterpret_cast<const char*>(buffer), count);
        if (!onLine) continue;
        for (std::size_t end; (end = text.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
            std::string line = text.substr(lineStart, end - lineStart);
            if (line.ends_with('\r')) line.pop_back();
            onLine(line);
        }
    }
    return text;
}

// Ends the child when the scope is left, however: a case that fails leaves nothing running.
class ChildEnder {
public:
    explicit ChildEnder(platform::Process& child) : child_(child) {}
    ~ChildEnder() {
        try {
            child_.terminate();
        } catch (...) {
            // Nothing is left to end.
        }
    }
    ChildEnder(const ChildEnder&) = delete;
    ChildEnder& operator=(const ChildEnder&) = delete;

private:
    platform::Process& child_;
};

std::vector<boost::json::object> readJsonLines(const fs::path& file) {
    std::vector<boost::json::object> objects;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) objects.push_back(boost::json::parse(line).as_object());
    }
    return objects;
}

// A final CR LF adds no empty line: "a\r\n" gives one line and "a\r\nb" gives two. An empty line
// in the middle is kept, and a lone LF stays inside its line.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Two checks are needed: the loop finds an LF without a CR before it, and the return finds a last
// line with no ending at all. Empty text passes.
bool endsEveryLineInCrLf(const std::string& text) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\n' && (index == 0 || text[index - 1] != '\r')) return false;
    }
    return text.empty() || text.ends_with("\r\n");
}

// Sets environment variables for the children started meanwhile; each test case runs in a
// process of its own, so nothing else sees them.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& variables) {
        for (const auto& [name, value] : variables) {
            // getenv points into the environment itself, so the old value is copied into previous_
            // before setenv can replace it.
            const char* previous = std::getenv(name.c_str());
            previous_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : previous_) {
            // An absent value means the variable did not exist before, so it is removed and not
            // set to an empty string.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // A copy would restore the same variables a second time, perhaps after they had been changed
    // again.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// A path as a Windows program under Wine reads it: the Unix root is drive Z:.
std::string childPath(const fs::path& path) { return underWine() ? "Z:" + path.string() : path.string(); }

}  // namespace

bool underWine() { return !environmentOr("RQ7150_E2E_LAUNCHER", "").empty(); }

CaseDirectory::CaseDirectory(const std::string& name) {
    std::random_device random;
    // The random number keeps cases of the same name apart when they run at once or when a failed
    // run has left its directory behind.
    path_ = fs::temp_directory_path() / ("rq7150-e2e-" + name + "-" + std::to_string(random()));
    fs::create_directories(path_);
}

CaseDirectory::~CaseDirectory() {
    if (testing::Test::HasFailure()) return;
    // The error code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path CaseDirectory::write(const std::string& fileName, const std::string& content) const {
    const fs::path file = path_ / fileName;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a child can be told to read it. Binary mode keeps line endings as given.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

LocalService::LocalService(const CaseDirectory& caseDir, const std::vector<std::string>& extraArgs)
    : reportsFile_(caseDir.path() / "reports.jsonl"), requestsFile_(caseDir.path() / "requests.jsonl") {
    std::vector<std::string> args = {"--until-stdin-closes", "--reports", reportsFile_.string(), "--requests",
                                     requestsFile_.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<platform::Process>(RQ7150_E2E_SERVICE, args, caseDir.path());
    std::string firstLine;
    std::uint8_t byte = 0;
    while (process_->output()->read(std::span(&byte, 1)) == 1 && byte != '\n') firstLine += static_cast<char>(byte);
    const std::string prefix = "listening 127.0.0.1:";
    if (!firstLine.starts_with(prefix)) {
        process_->terminate();
        throw std::runtime_error("the local service did not start: " + firstLine);
    }
    port_ = std::stoi(firstLine.substr(prefix.size()));
}

LocalService::~LocalService() {
    try {
        process_->input().close();
        if (!process_->waitForExit(std::chrono::seconds(10))) process_->terminate();
    } catch (...) {
        // The service is gone already.
    }
}

ClosedPort::ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0) throw std::runtime_error("no socket for a closed port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        ::close(socket_);
        throw std::runtime_error("cannot bind a closed port");
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(socket_); }

std::vector<boost::json::object> LocalService::reports() const { return readJsonLines(reportsFile_); }

std::size_t LocalService::reportCount() const {
    std::ifstream in(reportsFile_, std::ios::binary);
    std::size_t count = 0;
    for (char character; in.get(character);) count += character == '\n' ? 1 : 0;
    return count;
}

std::vector<boost::json::object> LocalService::requests() const { return readJsonLines(requestsFile_); }

std::vector<std::string> UpdaterRun::outLines() const { return splitCrLf(out); }

std::vector<std::string> UpdaterRun::errLines() const { return splitCrLf(err); }

bool UpdaterRun::allLinesEndInCrLf() const { return endsEveryLineInCrLf(out) && endsEveryLineInCrLf(err); }

std::vector<boost::json::object> UpdaterRun::statusLines() const {
    std::vector<boost::json::object> lines;
    for (const std::string& line : outLines()) {
        if (line.starts_with("{")) lines.push_back(boost::json::parse(line).as_object());
    }
    return lines;
}

UpdaterRun runUpdater(const CaseDirectory& caseDir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment,
                      const std::function<void(const std::string&)>& onOutLine) {
    std::map<std::string, std::string> variables = environment;
    variables.emplace("RQ7150_DEVICE_DIR", childPath(caseDir.deviceDir()));
    // The staging directories go with the case directory (Wine takes its own from its registry).
    variables.emplace("TMPDIR", caseDir.path().string());
    const ScopedEnvironment scoped(variables);

    const std::string updater = environmentOr("RQ7150_E2E_UPDATER", RQ7150_E2E_DEFAULT_UPDATER);
    const std::string launcher = environmentOr("RQ7150_E2E_LAUNCHER", "");
    std::vector<std::string> arguments;
    if (!launcher.empty()) arguments.push_back(updater);
    arguments.insert(arguments.end(), args.begin(), args.end());
    const fs::path program = launcher.empty() ? updater : launcher;
    platform::Process process(program, arguments, caseDir.path());
    process.input().close();

    UpdaterRun run;
    std::jthread errReader([&] { run.err = readAll(*process.errorOutput()); });
    // Left early, the updater is ended first, so that its standard error ends for the reader.
    const ChildEnder ender(process);
    run.out = readAll(*process.output(), onOutLine);
    errReader.join();
    const std::optional<std::int32_t> status = process.waitForExit(std::chrono::seconds(100));
    if (!status) throw std::runtime_error("the updater did not end");
    run.exitStatus = *status;
    return run;
}

std::string hexProgram(int seed) {
    std::ostringstream hex;
    hex << std::uppercase << std::hex;
    for (int record = 0; record < 4; ++record) {
        const int address = record * 16;
        // The sum starts with the length 16 and both address bytes; the record type is 00 and adds
        // nothing. For seed 1, record 0 holds bytes 31 to 46, which sum to 616. 16 + 616 = 632 =
        // 0x278, and 0x100 - 0x78 gives the checksum 88.
        int checksum = 16 + (address >> 8) + (address & 0xFF);
        hex << ':' << "10";
        // width applies to the next output only and is set again before each number, while the
        // fill character, base and upper case stay in force.
        hex.width(4);
        hex.fill('0');
        hex << address << "00";
        for (int index = 0; index < 16; ++index) {
            const int byte = (seed * 31 + record * 16 + index) & 0xFF;
            checksum += byte;
            hex.width(2);
            hex << byte;
        }
        hex.width(2);
        // The outer mask matters when the low byte of the sum is 0: 0x100 would print three
        // digits, and the mask makes it 00.
        hex << ((0x100 - (checksum & 0xFF)) & 0xFF) << "\n";
    }
    hex << ":00000001FF\n";
    return hex.str();
}

}  // namespace rq7150::e2e
