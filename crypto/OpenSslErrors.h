#pragma once

#include <string>
#include <string_view>

namespace rq7150 {

// OpenSSL reports its failures through a per-thread error queue; this turns the queue into the
// text that our failures carry as their cause's message.
class OpenSslErrors {
public:
    // Every queued error text, oldest first, joined with "; ", or the fallback when the queue is
    // empty. The queue is left empty.
    static std::string drain(std::string_view fallback);

    // Drops whatever earlier calls left in the queue, so that a later drain() reports only
    // what the current operation caused.
    static void clear() noexcept;
};

}  // namespace rq7150
