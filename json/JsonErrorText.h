#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/error.hpp>

namespace rq7150 {

// The texts of the JSON reader's failure messages: where in the text, and what was found there.
class JsonErrorText {
public:
    // "line L, column C", both counted from 1; a column counts characters, not bytes.
    static std::string position(std::string_view text, std::size_t offset);

    // What is wrong at the offset where the parser stopped with the error.
    static std::string problem(const boost::json::error_code& error, std::string_view text, std::size_t offset);

    // The bare word starting at the offset, cut after some 32 bytes at a character boundary.
    static std::string wordAt(std::string_view text, std::size_t offset);

    // A character that would continue a bare word such as "null" into another, unknown word.
    static bool continuesWord(char character);
};

}  // namespace rq7150
