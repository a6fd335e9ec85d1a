#pragma once

#include <string>

namespace rq7150 {

// What an HTTP request brought back: the status code, whatever it is, and the decoded body text.
struct HttpAnswer {
    int statusCode = 0;
    std::string body;
};

}  // namespace rq7150
