#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace rq7150::test {

// Environment variables for the children a test starts; each one set is removed again when
// the object goes.
class TestEnvironment {
public:
    TestEnvironment() = default;
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
    ~TestEnvironment() {
        for (const std::string& name : names_) unset(name);
    }

    void set(const std::string& name, const std::string& value) {
        names_.push_back(name);
#ifdef _WIN32
        _putenv_s(name.c_str(), value.c_str());
#else
        setenv(name.c_str(), value.c_str(), 1);
#endif
    }

private:
    static void unset(const std::string& name) {
#ifdef _WIN32
        _putenv_s(name.c_str(), "");
#else
        unsetenv(name.c_str());
#endif
    }

    std::vector<std::string> names_;
};

}  // namespace rq7150::test
