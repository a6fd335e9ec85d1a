#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rq7150 {

// One JSON status line on standard output: {"status":..,"maxStep":21,"currStep":..,"msg":..}.
class StatusLine {
public:
    static std::string running(std::int32_t step, std::string_view msg);
    static std::string failed(std::string_view msg);
    static std::string ok();

private:
    static std::string compose(std::string_view status, std::int32_t step, std::string_view msg);
};

}  // namespace rq7150
