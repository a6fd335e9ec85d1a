#include "update7150/StatusLine.h"

#include <array>

#include "update7150/Constants.h"

namespace rq7150 {
namespace {

// JSON string escapes: the two-character forms where the standard has them, \u00XX for the
// other control characters; everything else goes out unchanged.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr std::array<char, 16> hexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    out += '"';
    for (const char character : text) {
        switch (character) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(character) < 0x20) {
                    out += "\\u00";
                    out += hexDigits[static_cast<unsigned char>(character) >> 4];
                    out += hexDigits[static_cast<unsigned char>(character) & 0x0F];
                } else {
                    out += character;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string StatusLine::compose(std::string_view status, std::int32_t step, std::string_view msg) {
    std::string line = "{\"status\":\"";
    line += status;
    line += "\",\"maxStep\":" + std::to_string(Constants::maxStep);
    line += ",\"currStep\":" + std::to_string(step);
    line += ",\"msg\":";
    appendJsonString(line, msg);
    line += '}';
    return line;
}

std::string StatusLine::running(std::int32_t step, std::string_view msg) { return compose("running", step, msg); }

std::string StatusLine::failed(std::string_view msg) { return compose("failed", 0, msg); }

std::string StatusLine::ok() { return compose("ok", Constants::maxStep, ""); }

}  // namespace rq7150
