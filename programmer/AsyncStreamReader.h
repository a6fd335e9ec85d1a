#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputPipe.h"

namespace rq7150 {

// A thread that drains one output stream of a child, line by line, and either collects the
// lines or echoes each on standard output as label + "> " + line. Each line is read as UTF-8,
// every malformed sequence becoming U+FFFD (echoed as "?"), and every "dev board" in it reads
// "device". The stream is read to its end and never closed by the reader.
//
// Reader threads are foreground threads: joinAll, called at the normal end of the process,
// waits for every reader ever started; an immediate exit does not.
class AsyncStreamReader {
public:
    enum class Mode { Collect, Echo };

    // Starts the reader's thread. Only that thread appends to the collected lines.
    static std::shared_ptr<AsyncStreamReader> start(std::shared_ptr<platform::InputPipe> source, std::string label,
                                                    Mode mode);

    // Waits at most limit for the end of the stream; true when the reader has ended.
    bool waitForEnd(std::chrono::milliseconds limit) const;

    // Under the reader's lock: the first collected line, none before one arrived.
    std::optional<std::string> firstLine() const;
    // Under the reader's lock: a copy of the lines collected so far.
    std::vector<std::string> lines() const;

    // Waits until every reader thread started so far, and any started meanwhile, has ended.
    static void joinAll();

    AsyncStreamReader(std::shared_ptr<platform::InputPipe> source, std::string label, Mode mode);
    AsyncStreamReader(const AsyncStreamReader&) = delete;
    AsyncStreamReader& operator=(const AsyncStreamReader&) = delete;

private:
    // The thread body.
    void run();
    void deliver(std::string line);
    void markEnded();

    std::shared_ptr<platform::InputPipe> source_;
    const std::string label_;
    const Mode mode_;
    mutable std::mutex lock_;
    mutable std::condition_variable endedSignal_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

}  // namespace rq7150
