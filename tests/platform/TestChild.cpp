// A scripted child process for the tests: its first argument picks what it does. Run with
// programmer arguments ("-s", "-y n"), it takes its script from RQ7150_TEST_CHILD_MODE instead.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void sleepMs(const std::string& text) { std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(text))); }

// Returns only at the end of the input, so the parent must close its end of the pipe first.
std::size_t drainInput() {
    std::size_t count = 0;
    for (int character = std::getchar(); character != EOF; character = std::getchar()) ++count;
    return count;
}

int run(const std::vector<std::string>& script, const std::vector<std::string>& args) {
    const std::string& mode = script.at(0);
    if (mode == "args") {
        std::cout << std::filesystem::current_path().string() << '\n';
        for (const std::string& arg : args) std::cout << '[' << arg << "]\n";
        return 0;
    }
    if (mode == "exit") return std::stoi(script.at(1));
    if (mode == "signal") {
        std::raise(std::stoi(script.at(1)));
        return 99;
    }
    if (mode == "cat") {
        std::cout << std::cin.rdbuf();
        return 0;
    }
    if (mode == "flood-then-read") {  // more output than a pipe holds before the input is read
        const std::string line(99, 'x');
        for (long written = 0; written < std::stol(script.at(1)); written += 100) std::cout << line << '\n';
        std::cout.flush();
        std::cerr << "read " << drainInput() << '\n';
        return 0;
    }
    if (mode == "sleep") {
        sleepMs(script.at(1));
        return 0;
    }
    if (mode == "read-then-sleep") {
        drainInput();
        sleepMs(script.at(1));
        return 0;
    }
    if (mode == "touch-later") {  // outlives its parent's handle on it
        sleepMs(script.at(2));
        std::ofstream(script.at(1)) << "done\n";
        return 0;
    }
    if (mode == "bad-utf8") {
        std::cout << "a\xff\xfe"
                     "b\xc3\n"
                  << std::flush;
        std::cerr << "\xe2\x82\n" << std::flush;
        return 0;
    }
    if (mode == "close-early") {
        std::fclose(stdout);
        std::fclose(stderr);
        sleepMs(script.at(1));
        return 0;
    }
    if (mode == "long-line") {  // one line without an end, then the input taken as a programmer does
        const std::string block(4096, 'y');
        for (long written = 0; written < std::stol(script.at(1)); written += 4096) std::cout << block;
        drainInput();
        return 0;
    }
#ifdef SIGPIPE
    if (mode == "sigpipe") {  // how this process started out treating a closed pipe
        const auto previous = std::signal(SIGPIPE, SIG_DFL);
        std::cout << (previous == SIG_DFL ? "default" : previous == SIG_IGN ? "ignored" : "handled") << '\n';
        return 0;
    }
#endif
    std::cerr << "unknown mode " << mode << '\n';
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> script = args;
    if (args.empty() || args[0].starts_with("-")) {
        const char* mode = std::getenv("RQ7150_TEST_CHILD_MODE");
        std::istringstream words(mode != nullptr ? mode : "");
        script.assign(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        if (script.empty()) script = {"args"};
    }
    // The real arguments go along even when the script came from the environment.
    return run(script, args);
}
