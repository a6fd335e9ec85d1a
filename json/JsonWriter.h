#pragma once

#include <string>
#include <string_view>

#include "json/JsonMap.h"

namespace rq7150 {

// Compact JSON text of a map; written by hand because the escapes and the number forms are fixed
// more exactly than a library writer gives them.
class JsonWriter {
public:
    static std::string write(const JsonMap& map);

    // Appends the text as a JSON string: a quotation mark and a reverse solidus escaped, the
    // short escapes for \b \t \n \f \r, \u00XX for the other control characters.
    static void appendString(std::string& out, std::string_view text);

private:
    static void appendValue(std::string& out, const JsonValue& value);
    static void appendMap(std::string& out, const JsonMap& map);
};

}  // namespace rq7150
