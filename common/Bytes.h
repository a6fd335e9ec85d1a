#pragma once

#include <cstdint>
#include <vector>

namespace rq7150 {

using Bytes = std::vector<std::uint8_t>;

}  // namespace rq7150
