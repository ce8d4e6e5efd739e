// libFuzzer target for the HTTP status-line rule. The input is a response as
// a server might send it; the first byte cuts it into the reads a probe would
// make, and may repeat it past the cap on the bytes kept. Checked: the kept
// text is the response's start, capped; the outcome matches an independent
// reading of the status code with std::from_chars, a code equal to the
// expected status being Available. The same reads go to a search for a text
// in the body, which must find it in a body that is not chunked exactly when
// the body's first 64 KB hold it.
#include "probe/BodySearch.h"
#include "probe/WebResponse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::int64_t kLatency = 17;
// The expected status of the probe, chosen by the input's length so the
// seeds keep their form: the default and codes users expect instead.
constexpr std::array<std::int32_t, 4> kExpected = {200, 401, 404, 301};

// The status code as the rule defines it, or nullopt for no status line and
// for an unreadable code (both an Error whose details start "no HTTP").
struct Expected {
    bool hasToken = false;
    std::optional<std::int32_t> code;
};

Expected expectedCode(std::string_view response) {
    Expected expected;
    auto end = response.find("\r\n");
    if (end == std::string_view::npos) {
        end = response.find('\n');
    }
    if (end == std::string_view::npos) {
        return expected;
    }
    const std::string_view line = response.substr(0, end);
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return expected;
    }
    expected.hasToken = true;
    std::string_view token = line.substr(space + 1);
    token = token.substr(0, token.find(' '));
    // from_chars takes a minus sign but no plus sign.
    if (token.size() >= 2 && token[0] == '+' && token[1] != '-') {
        token.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc() && ptr != token.data()) {
        expected.code = value;
    }
    return expected;
}

ProbeStatus statusOf(std::int32_t code, std::int32_t expectedStatus) {
    if (code == expectedStatus) {
        return ProbeStatus::Available;
    }
    if (code >= 500) {
        return ProbeStatus::Error;
    }
    if (code >= 400) {
        return ProbeStatus::Refused;
    }
    return ProbeStatus::Available;
}

// Whether a body that is not chunked holds `text` in its first 64 KB, by
// plain searching; nothing for a chunked one or one without a head's end.
std::optional<bool> plainBodyHolds(std::string_view response, std::string_view text) {
    const std::size_t crlf = response.find("\r\n\r\n");
    const std::size_t lf = response.find("\n\n");
    const std::size_t end = std::min(crlf, lf);
    if (end == std::string_view::npos || end > BodySearch::kMaxHead) {
        return std::nullopt;
    }
    std::string head(response.substr(0, end));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head.find("transfer-encoding:") != std::string::npos) {
        return std::nullopt;
    }
    const std::string_view body = response.substr(end + (end == crlf ? 4 : 2), BodySearch::kMaxBody);
    return body.find(text) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    // One input in eight repeats its body past the cap; those are slow to
    // read, and the status line is what most inputs should vary.
    const bool pastTheCap = (data[0] & 0xE0U) == 0xE0U && !body.empty();
    const std::size_t steps = data[0] & 0x7FU;
    // Long responses arrive in larger, uneven reads.
    const std::size_t chunk = pastTheCap ? 1000 + 151 * (steps & 0x1FU) : 1 + steps;
    std::string repeated;
    if (pastTheCap) {
        repeated = body;
        while (repeated.size() <= WebResponse::kMaxRead) {
            repeated += repeated; // doubling: a few appends, however short the body
        }
    }
    const std::string_view input = pastTheCap ? std::string_view(repeated) : body;

    WebResponse response;
    for (std::string_view rest = input; !rest.empty() && !response.full();) {
        const std::size_t take = std::min({chunk, response.nextReadSize(), rest.size()});
        check(take > 0);
        response.append(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    // What is kept: the input up to the end of its first line, of what the cap let in.
    const std::string_view read = input.substr(0, WebResponse::kMaxRead);
    const std::size_t lineEnd = read.find('\n');
    check(response.text() == read.substr(0, lineEnd == std::string_view::npos ? read.size() : lineEnd + 1));
    check(response.received() == read.size());

    BodySearch search("ok");
    for (std::string_view rest = input.substr(0, BodySearch::kMaxHead); !rest.empty();) {
        const std::size_t take = std::min(chunk, rest.size());
        search.feed(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    if (const std::optional<bool> holds = plainBodyHolds(input.substr(0, BodySearch::kMaxHead), "ok")) {
        check(search.found() == *holds);
    }

    const std::int32_t expectedStatus = kExpected[size % kExpected.size()];
    const ProbeResult result = response.classify(kLatency, expectedStatus);
    const Expected expected = expectedCode(response.text());
    if (!expected.hasToken || !expected.code) {
        // No answer, no status line or no readable code: an Error that says which.
        check(result.status == ProbeStatus::Error && result.latencyUs == -1);
        check(result.details.rfind("no HTTP ", 0) == 0);
    } else {
        check(result.status == statusOf(*expected.code, expectedStatus));
        check(result.details.rfind("HTTP " + std::to_string(*expected.code), 0) == 0);
        check(result.latencyUs == kLatency);
    }
    return 0;
}
