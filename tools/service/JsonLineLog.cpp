/*
 * Appends texts to a file as JSON lines, flushing after each so that a reader sees complete lines
 * while the service runs.
 */
#include "JsonLineLog.h"

#include <boost/json.hpp>

#include "common/IOFailure.h"

namespace rq7150::service {

JsonLineLog::JsonLineLog(const std::filesystem::path& file) : stream_(file, std::ios::binary | std::ios::app) {
    if (!stream_) throw IOFailure("cannot open '" + file.string() + "' for appending");
}

void JsonLineLog::append(std::string_view text) {
    boost::system::error_code error;
    const boost::json::value parsed = boost::json::parse(text, error);
    // Serializing escapes line breaks inside strings, which keeps either form on one line. This
    // happens before the lock, which covers just the write and the flush.
    const std::string line = error ? boost::json::serialize(boost::json::string(text)) : boost::json::serialize(parsed);
    const std::lock_guard<std::mutex> hold(lock_);
    stream_ << line << '\n';
    stream_.flush();
}

}  // namespace rq7150::service
