// Any text either reads into a map, reads as the null document, or fails with one of the two JSON
// failures whose message names a line and a column; a map read back from its own JSON text writes
// the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/JsonMappingFailure.h"
#include "common/JsonParseFailure.h"
#include "json/SafeMap.h"

namespace {

void requirePosition(const rq7150::Failure& failure) {
    if (!failure.message() || failure.message()->find(" at line ") == std::string::npos ||
        failure.message()->find(", column ") == std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::optional<rq7150::SafeMap> map = rq7150::SafeMap::fromJson(text);
        if (!map) return 0;
        const std::string written = map->toJson();
        static_cast<void>(map->toString());
        const std::optional<rq7150::SafeMap> again = rq7150::SafeMap::fromJson(written);
        if (!again || again->toJson() != written) std::abort();
    } catch (const rq7150::JsonParseFailure& failure) {
        requirePosition(failure);
    } catch (const rq7150::JsonMappingFailure& failure) {
        requirePosition(failure);
    }
    return 0;
}
