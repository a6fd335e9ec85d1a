#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rq7150 {

// '0' to '9' only, whatever the C locale says.
inline bool isAsciiDigit(char character) { return character >= '0' && character <= '9'; }

// Removes every character at or below U+0020 (blanks and control characters) from both ends.
inline std::string trimControlsAndBlanks(std::string_view text) {
    const auto isTrimmed = [](char character) { return static_cast<unsigned char>(character) <= 0x20; };
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// ASCII letters lowered, every other byte kept: names of protocols and character sets, which the
// C library's tolower would read by the locale.
inline std::string asciiLowerCase(std::string_view text) {
    std::string lowered(text);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return lowered;
}

// Removes HTTP's white space (blanks and tabs, and the line end of a header line) from both ends.
inline std::string_view trimHttpSpace(std::string_view text) {
    const auto isSpace = [](char character) {
        return character == ' ' || character == '\t' || character == '\r' || character == '\n';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Replaces every occurrence, left to right and without overlaps; the inserted text is not
// searched again.
inline std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

// A path as UTF-8 text for messages; path::string() would use the Windows ANSI code page.
inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace rq7150
