#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "E2eHarness.h"

namespace rq7150::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

fs::path winePrefix() {
    const std::string prefix = environment("WINEPREFIX");
    return prefix.empty() ? fs::path(environment("HOME")) / ".wine" : fs::path(prefix);
}

// Where Wine finds a file that a Windows program names: a drive is a link in the prefix's
// dosdevices folder, and a path from the root is the host's own path (on Windows it would lie on
// the root of the current drive, where any user may create folders).
fs::path hostPath(std::string programPath) {
    std::replace(programPath.begin(), programPath.end(), '\\', '/');
    if (programPath.size() < 2 || programPath[1] != ':') return programPath;
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(programPath[0])));
    return winePrefix() / "dosdevices" / (std::string(1, drive) + ":") /
           fs::path(programPath.substr(2)).relative_path();
}

// The path of a host file for a Windows program under Wine: the host's root is drive Z:.
std::string windowsPath(const fs::path& hostFile) { return "Z:" + hostFile.string(); }

// The configuration directory compiled into the executable's OpenSSL (its OPENSSLDIR).
std::string compiledInOpensslDir(const fs::path& executable) {
    const std::string content = fileText(executable);
    const std::string key = "OPENSSLDIR: \"";
    const std::size_t start = content.find(key);
    if (start == std::string::npos) return {};
    const std::size_t end = content.find('"', start + key.size());
    return content.substr(start + key.size(), end - start - key.size());
}

bool isWithin(const fs::path& path, const fs::path& directory) {
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(directory));
    return !relative.empty() && *relative.begin() != "..";
}

// Files outside the case directory, and the directories made for them, that exist for the
// length of one case whatever its outcome: a planted configuration must not outlive the case,
// nor block its next attempt. Planted only below the given roots (the Wine prefix, the
// libraries' prefix of this build), never into anybody else's files.
class PlantedFiles {
public:
    explicit PlantedFiles(std::vector<fs::path> roots) : roots_(std::move(roots)) {}
    ~PlantedFiles() {
        std::error_code ignored;
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) fs::remove(*made, ignored);
    }
    PlantedFiles(const PlantedFiles&) = delete;
    PlantedFiles& operator=(const PlantedFiles&) = delete;

    // False when the file exists already or lies outside the roots.
    bool plant(const fs::path& file, const std::string& content) {
        if (std::find(made_.begin(), made_.end(), file) != made_.end()) return true;
        if (fs::exists(file)) return false;
        if (std::none_of(roots_.begin(), roots_.end(), [&](const fs::path& root) { return isWithin(file, root); })) {
            return false;
        }
        std::vector<fs::path> missing;
        for (fs::path directory = file.parent_path(); !fs::exists(directory); directory = directory.parent_path()) {
            missing.push_back(directory);
        }
        for (auto directory = missing.rbegin(); directory != missing.rend(); ++directory) {
            fs::create_directory(*directory);
            made_.push_back(*directory);
        }
        std::ofstream(file, std::ios::binary) << content;
        made_.push_back(file);
        return fs::exists(file);
    }

private:
    std::vector<fs::path> roots_;
    std::vector<fs::path> made_;
};

// A configuration that OpenSSL reads can name a module for it to load into the updater. The
// module here leaves a marker when anything loads it. A configuration naming it lies in the
// directory that the executable's OpenSSL names, in the one that builds of the libraries with
// their own prefix as that directory named (a build-machine path), and behind OPENSSL_CONF. A
// complete update and a run that fails in step 1 must leave no marker, and the module must leave
// one when a program does load it.
TEST(NoForeignCodeTest, PlantedOpensslConfigurationsBringNoModuleIntoTheUpdater) {
    if (!underWine()) GTEST_SKIP() << "the Windows build under Wine only";
    const std::string markerModule = environment("RQ7150_E2E_MARKER_MODULE");
    const std::string librariesPrefix = environment("RQ7150_E2E_WINDOWS_DEPS");
    ASSERT_FALSE(markerModule.empty() || librariesPrefix.empty())
        << "RQ7150_E2E_MARKER_MODULE and RQ7150_E2E_WINDOWS_DEPS are not set (scripts/test-windows.sh sets them)";
    const std::string opensslDir = compiledInOpensslDir(environment("RQ7150_E2E_UPDATER"));
    ASSERT_FALSE(opensslDir.empty()) << "no OPENSSLDIR in the executable";

    const CaseDirectory caseDir("foreign-code");
    const fs::path module = caseDir.path() / "marker-module.dll";
    fs::copy_file(markerModule, module);
    const fs::path marker = caseDir.path() / "marker-module.dll.loaded";
    const std::string moduleName = windowsPath(module);
    const std::string configuration =
        "openssl_conf = openssl_init\n"
        "[openssl_init]\nproviders = providers\n"
        "[providers]\nmarker = marker\n"
        "[marker]\nmodule = " +
        moduleName + "\nactivate = 1\n";
    PlantedFiles planted({winePrefix(), librariesPrefix});
    for (const std::string& directory : {opensslDir, librariesPrefix + "/ssl"}) {
        ASSERT_TRUE(planted.plant(hostPath(directory) / "openssl.cnf", configuration))
            << directory << ": not planted (it exists, or lies outside the Wine prefix and " << librariesPrefix << ")";
    }
    const fs::path environmentFile = caseDir.write("environment.cnf", configuration);

    const LocalService service(caseDir, {});
    const std::map<std::string, std::string> environmentConf = {{"OPENSSL_CONF", windowsPath(environmentFile)}};
    const UpdaterRun complete = runUpdater(caseDir, {"server=" + service.address()}, environmentConf);
    EXPECT_EQ(complete.exitStatus, 0) << complete.err;
    std::map<std::string, std::string> unplugged = environmentConf;
    unplugged.emplace("RQ7150_UNPLUGGED", "1");
    const UpdaterRun failedInStepOne = runUpdater(caseDir, {"server=" + service.address()}, unplugged);
    EXPECT_EQ(failedInStepOne.exitStatus, 4) << failedInStepOne.err;
    EXPECT_FALSE(fs::exists(marker)) << "the module was loaded into:\n" << fileText(marker);

    // The same module, loaded by a program that does load it, leaves its marker.
    std::string moduleEntry = moduleName + ",Mark";
    std::replace(moduleEntry.begin(), moduleEntry.end(), '/', '\\');
    platform::Process loader(environment("RQ7150_E2E_LAUNCHER"), {"rundll32.exe", moduleEntry}, caseDir.path());
    loader.input().close();
    EXPECT_EQ(loader.waitForExit(60s), 0);
    EXPECT_NE(fileText(marker).find("rundll32.exe"), std::string::npos) << fileText(marker);
}

}  // namespace
}  // namespace rq7150::e2e
