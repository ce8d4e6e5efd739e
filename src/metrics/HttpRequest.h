#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One HTTP/1.x request read off a connection of the metrics endpoint: only
// what the endpoint answers on (method, path, keep-alive, credentials).
struct HttpRequest {
    enum class Parse {
        Incomplete, // more bytes are needed
        Complete,   // a whole request; `consumed` bytes of the buffer were it
        Bad,        // not HTTP/1.x: answered 400 and closed
        TooLarge,   // headers beyond the limit: answered 431 and closed
    };

    std::string method;
    std::string path; // without the query
    bool http10 = false;
    bool keepAlive = true;     // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "keep-alive"
    std::string authorization; // the "Authorization" header's value, if any
    std::size_t consumed = 0;  // head and body

    // Reads the request at the start of `buffer`. The head (request line and
    // headers) must end within `headLimit` bytes; a body announced by
    // Content-Length is skipped, within the same limit. Chunked bodies are
    // refused: a scrape has no body.
    static Parse parse(std::string_view buffer, std::size_t headLimit, HttpRequest& request);
};
