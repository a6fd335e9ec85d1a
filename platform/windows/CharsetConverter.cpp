#include "platform/CharsetConverter.h"

#include <array>
#include <climits>
#include <cstdint>
#include <utility>

#include <windows.h>

#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

// The Windows code page of a character set name; 1200 and 1201 stand for UTF-16 little and big
// endian, which MultiByteToWideChar does not take and which are decoded by hand. Names are
// compared without case and without the separators "-", "_", "." and ":", so "ISO_8859-1",
// "iso-8859-1" and "ISO8859-1" are one name.
constexpr std::pair<std::string_view, UINT> codePages[] = {
    {"utf8", CP_UTF8},     {"usascii", 20127},    {"ascii", 20127},      {"ansix341968", 20127}, {"iso88591", 28591},
    {"latin1", 28591},     {"l1", 28591},         {"iso88592", 28592},   {"latin2", 28592},      {"iso88593", 28593},
    {"iso88594", 28594},   {"iso88595", 28595},   {"iso88596", 28596},   {"iso88597", 28597},    {"iso88598", 28598},
    {"iso88599", 28599},   {"latin5", 28599},     {"iso885913", 28603},  {"iso885915", 28605},   {"latin9", 28605},
    {"windows1250", 1250}, {"windows1251", 1251}, {"windows1252", 1252}, {"windows1253", 1253},  {"windows1254", 1254},
    {"windows1255", 1255}, {"windows1256", 1256}, {"windows1257", 1257}, {"windows1258", 1258},  {"cp1250", 1250},
    {"cp1251", 1251},      {"cp1252", 1252},      {"cp437", 437},        {"ibm437", 437},        {"cp850", 850},
    {"ibm850", 850},       {"cp866", 866},        {"ibm866", 866},       {"koi8r", 20866},       {"koi8u", 21866},
    {"shiftjis", 932},     {"sjis", 932},         {"windows31j", 932},   {"eucjp", 20932},       {"gbk", 936},
    {"gb2312", 936},       {"cp936", 936},        {"gb18030", 54936},    {"big5", 950},          {"euckr", 949},
    {"utf16le", 1200},     {"utf16be", 1201},
};
constexpr UINT utf16Unmarked = 1;  // "UTF-16": byte order from a mark, big endian without one

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

std::optional<UINT> codePageOf(std::string_view charset) {
    std::string key;
    for (const char c : charset) {
        if (c == '-' || c == '_' || c == '.' || c == ':') continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (key == "utf16") return utf16Unmarked;
    for (const auto& [name, codePage] : codePages) {
        if (name == key) return codePage;
    }
    return std::nullopt;
}

// UTF-16 bytes to UTF-8; an odd last byte and unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view encoded, bool bigEndian) {
    std::wstring wide;
    wide.reserve(encoded.size() / 2);
    for (std::size_t index = 0; index + 1 < encoded.size(); index += 2) {
        const auto first = static_cast<std::uint8_t>(encoded[index]);
        const auto second = static_cast<std::uint8_t>(encoded[index + 1]);
        wide += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    std::string utf8 = WindowsText::toUtf8(wide);
    if (encoded.size() % 2 != 0) utf8 += replacementCharacter;
    return utf8;
}

}  // namespace

std::optional<std::string> CharsetConverter::toUtf8(std::string_view encoded, std::string_view charset) {
    const std::optional<UINT> codePage = codePageOf(charset);
    if (!codePage) return std::nullopt;
    if (*codePage == 1200) return utf16ToUtf8(encoded, false);
    if (*codePage == 1201) return utf16ToUtf8(encoded, true);
    if (*codePage == utf16Unmarked) {
        if (encoded.size() >= 2 && encoded[0] == '\xFF' && encoded[1] == '\xFE')
            return utf16ToUtf8(encoded.substr(2), false);
        if (encoded.size() >= 2 && encoded[0] == '\xFE' && encoded[1] == '\xFF')
            return utf16ToUtf8(encoded.substr(2), true);
        return utf16ToUtf8(encoded, true);
    }
    // A code page that this system lacks is as unknown as a name that none has.
    if (!IsValidCodePage(*codePage)) return std::nullopt;
    if (encoded.empty()) return std::string();
    if (encoded.size() > INT_MAX) return std::nullopt;
    // Without MB_ERR_INVALID_CHARS malformed bytes become U+FFFD (UTF-8) or the code page's
    // default character, rather than failing the whole text.
    const int sourceLength = static_cast<int>(encoded.size());
    const int length = MultiByteToWideChar(*codePage, 0, encoded.data(), sourceLength, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(*codePage, 0, encoded.data(), sourceLength, wide.data(), length);
    return WindowsText::toUtf8(wide);
}

}  // namespace rq7150::platform
