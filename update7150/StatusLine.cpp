#include "update7150/StatusLine.h"

#include "json/JsonWriter.h"
#include "update7150/Constants.h"

namespace rq7150 {

std::string StatusLine::compose(std::string_view status, std::int32_t step, std::string_view msg) {
    std::string line = "{\"status\":\"";
    // Appended without escaping, so status must stay a plain word; msg goes through appendString,
    // which also supplies its quotes.
    line += status;
    line += "\",\"maxStep\":" + std::to_string(Constants::maxStep);
    line += ",\"currStep\":" + std::to_string(step);
    line += ",\"msg\":";
    JsonWriter::appendString(line, msg);
    line += '}';
    return line;
}

std::string StatusLine::running(std::int32_t step, std::string_view msg) { return compose("running", step, msg); }

std::string StatusLine::failed(std::string_view msg) { return compose("failed", 0, msg); }

std::string StatusLine::ok() { return compose("ok", Constants::maxStep, ""); }

}  // namespace rq7150
