#include "programmer/AsyncStreamReader.h"

#include <array>
#include <atomic>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "common/Failure.h"
#include "common/TextEdits.h"
#include "common/Utf8Text.h"
#include "platform/Console.h"
#include "programmer/LineSplitter.h"

namespace rq7150 {
namespace {

constexpr std::string_view programmerWording = "dev board";
constexpr std::string_view ourWording = "device";
constexpr std::string_view labelSeparator = "> ";

struct ReaderThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// Every reader thread not yet joined. Allocated once and never freed on purpose: no destructor
// may run while a reader is still going, neither at exit nor at an immediate exit.
struct ReaderRegistry {
    std::mutex lock;
    std::vector<ReaderThread> threads;
};

ReaderRegistry& registry() {
    static ReaderRegistry* const instance = new ReaderRegistry();
    return *instance;
}

}  // namespace

AsyncStreamReader::AsyncStreamReader(std::shared_ptr<platform::InputPipe> source, std::string label, Mode mode)
    : source_(std::move(source)), label_(std::move(label)), mode_(mode) {}

std::shared_ptr<AsyncStreamReader> AsyncStreamReader::start(std::shared_ptr<platform::InputPipe> source,
                                                            std::string label, Mode mode) {
    auto reader = std::make_shared<AsyncStreamReader>(std::move(source), std::move(label), mode);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ReaderRegistry& threads = registry();
    std::lock_guard<std::mutex> guard(threads.lock);
    // Threads that have ended are joined here, so the registry holds only the running ones.
    std::erase_if(threads.threads, [](ReaderThread& entry) {
        if (!entry.finished->load()) return false;
        entry.thread.join();
        return true;
    });
    std::thread thread([reader, finished] {
        reader->run();
        finished->store(true);
    });
    threads.threads.push_back({std::move(thread), std::move(finished)});
    return reader;
}

void AsyncStreamReader::joinAll() {
    ReaderRegistry& threads = registry();
    for (;;) {
        std::vector<ReaderThread> running;
        {
            std::lock_guard<std::mutex> guard(threads.lock);
            running.swap(threads.threads);
        }
        if (running.empty()) return;
        for (ReaderThread& entry : running) entry.thread.join();
    }
}

void AsyncStreamReader::run() {
    LineSplitter splitter;
    // Each line is decoded once, here: what is collected or echoed is text, never raw bytes.
    const auto onLine = [this](const std::string& lineBytes) {
        deliver(replaceAll(Utf8Text::fromString(lineBytes), programmerWording, ourWording));
    };
    try {
        std::array<std::uint8_t, 8192> buffer;
        for (;;) {
            const std::size_t count = source_->read(buffer);
            if (count == 0) break;
            splitter.feed(std::span<const std::uint8_t>(buffer.data(), count), onLine);
        }
        splitter.finish(onLine);
    } catch (...) {
        // A failed read, or no memory left for one enormous line: the description goes to
        // standard error and the thread ends in order; lines collected so far stay.
        platform::Console::writeLines(platform::ConsoleStream::Err, fullDescription(std::current_exception()));
    }
    // Our share of the stream goes; it closes once its other owner lets go too.
    source_.reset();
    markEnded();
}

void AsyncStreamReader::deliver(std::string line) {
    if (mode_ == Mode::Collect) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(std::move(line));
    } else {
        platform::Console::writeLine(platform::ConsoleStream::Out, label_ + std::string(labelSeparator) + line);
    }
}

void AsyncStreamReader::markEnded() {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    endedSignal_.notify_all();
}

bool AsyncStreamReader::waitForEnd(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    return endedSignal_.wait_for(guard, limit, [this] { return ended_; });
}

std::optional<std::string> AsyncStreamReader::firstLine() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (lines_.empty()) return std::nullopt;
    return lines_.front();
}

std::vector<std::string> AsyncStreamReader::lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

}  // namespace rq7150
