/*
 * Checks how WebResponse turns the raw bytes of an HTTP answer into a ProbeResult, and which
 * request webRequest builds. Most classifying tests are tables: a row gets a fresh WebResponse,
 * its bytes go in through append, and classify receives a latency and, in some tables, the
 * expected status. Other tests feed the bytes in pieces and look at full, nextReadSize, received
 * and text, to pin down how much is read and kept. Everything runs on strings in memory, without a
 * socket, and SCOPED_TRACE puts the row's name into a failure message.
 */
#include "probe/WebResponse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// `details` is compared exactly, and its beginning also decides which latency the test expects.
struct RuleCase {
    const char* name;
    std::string response;
    ProbeStatus status;
    const char* details;
};

// With no expected status given, the code alone decides: below 400 is Available, 400 to 499
// Refused, 500 and above Error. The pairs 399/400 and 499/500 pin the borders.
TEST(WebResponseTest, StatusLineDecidesTheOutcome) {
    // The number must follow the first space directly: an optional sign, then digits up to the
    // first other character, so "200abc" reads as 200 while two spaces give no code. It must fit
    // 32 bits: 2147483647 is read, 2147483648 is not. A known code brings its standard phrase
    // ("500 X" becomes "Internal Server Error"), an unknown one keeps the phrase received ("399
    // X"). Failures are told apart too: nothing received, no line end, or a line without a code.
    const RuleCase cases[] = {
        {"200", "HTTP/1.1 200 OK\r\n\r\n", ProbeStatus::Available, "HTTP 200 OK"},
        {"301", "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n", ProbeStatus::Available,
         "HTTP 301 Moved Permanently"},
        {"below 100", "HTTP/1.1 42 Odd\r\n", ProbeStatus::Available, "HTTP 42 Odd"},
        {"399", "HTTP/1.1 399 X\r\n", ProbeStatus::Available, "HTTP 399 X"},
        {"400", "HTTP/1.1 400 Bad Request\r\n", ProbeStatus::Refused, "HTTP 400 Bad Request"},
        {"404", "HTTP/1.1 404 Not Found\r\n", ProbeStatus::Refused, "HTTP 404 Not Found"},
        {"499", "HTTP/1.1 499 X\r\n", ProbeStatus::Refused, "HTTP 499 X"},
        {"500", "HTTP/1.1 500 X\r\n", ProbeStatus::Error, "HTTP 500 Internal Server Error"},
        {"503", "HTTP/1.1 503 Service Unavailable\r\n", ProbeStatus::Error, "HTTP 503 Service Unavailable"},
        {"bare line feeds", "HTTP/1.0 404 Not Found\nServer: x\n\n", ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"no reason phrase", "HTTP/1.1 204\r\n", ProbeStatus::Available, "HTTP 204 No Content"},
        {"digits then letters", "HTTP/1.1 200abc OK\r\n", ProbeStatus::Available, "HTTP 200 OK"},
        {"plus sign", "HTTP/1.1 +302 Found\r\n", ProbeStatus::Available, "HTTP 302 Found"},
        {"minus sign", "HTTP/1.1 -5 Odd\r\n", ProbeStatus::Available, "HTTP -5 Odd"},
        {"largest 32-bit", "HTTP/1.1 2147483647 X\r\n", ProbeStatus::Error, "HTTP 2147483647 X"},
        {"smallest 32-bit", "HTTP/1.1 -2147483648 X\r\n", ProbeStatus::Available, "HTTP -2147483648 X"},
        {"crlf ends the line before an earlier lf", "HTTP/1.1 200 OK\nX: 1\r\n", ProbeStatus::Available,
         "HTTP 200 OK"},
        {"letters", "HTTP/1.1 OK 200\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"two spaces", "HTTP/1.1  200 OK\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"sign alone", "HTTP/1.1 - OK\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"too large", "HTTP/1.1 2147483648 X\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"far too large", "HTTP/1.1 99999999999999999999 X\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"space at end of line", "HTTP/1.1 \r\n", ProbeStatus::Error, "no HTTP status code"},
        {"no space", "HTTP/1.1\r\n\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"empty status line", "\r\nHTTP/1.1 200 OK\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"no line end", "HTTP/1.1 200 OK", ProbeStatus::Error, "no HTTP status line"},
        {"empty", "", ProbeStatus::Error, "no HTTP answer"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        WebResponse response;
        response.append(c.response);
        // 17 is an arbitrary latency, chosen only to be recognised in the result.
        ProbeResult r = response.classify(17);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        // A readable code carries the measured latency; anything else has none.
        const std::string details = c.details;
        // Works because the failure texts begin with "no HTTP". Odd codes such as -5 count as
        // readable and so carry the latency.
        const bool readable = details.starts_with("HTTP ");
        EXPECT_EQ(r.latencyUs, readable ? 17 : -1);
    }
}

// `expected` goes into classify; `status` is the outcome that should come back.
struct ExpectedCase {
    const char* name;
    const char* response;
    std::int32_t expected;
    ProbeStatus status;
    const char* details;
};

// A code equal to the expected status is Available; every other code goes by
// the rule, so the default expectation of 200 changes nothing.
TEST(WebResponseTest, ExpectedStatusIsAvailable) {
    // An expected status only adds one more Available code and takes none away: with 404 expected,
    // a received 200 is still Available. The last rows check that 0 does not match an unreadable
    // code and that -1 leaves the rule for 500 in force.
    const ExpectedCase cases[] = {
        {"401 expected and received", "HTTP/1.1 401 Unauthorized\r\n", 401, ProbeStatus::Available,
         "HTTP 401 Unauthorized"},
        {"404 expected and received", "HTTP/1.1 404 Not Found\r\n", 404, ProbeStatus::Available,
         "HTTP 404 Not Found"},
        {"503 expected and received", "HTTP/1.1 503 Busy\r\n", 503, ProbeStatus::Available,
         "HTTP 503 Service Unavailable"},
        {"200 expected, 404 received", "HTTP/1.1 404 Not Found\r\n", 200, ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"200 expected, 503 received", "HTTP/1.1 503 Busy\r\n", 200, ProbeStatus::Error,
         "HTTP 503 Service Unavailable"},
        {"404 expected, 200 received", "HTTP/1.1 200 OK\r\n", 404, ProbeStatus::Available, "HTTP 200 OK"},
        {"301 expected, 404 received", "HTTP/1.1 404 Not Found\r\n", 301, ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"0 expected, unreadable code", "HTTP/1.1 OK\r\n", 0, ProbeStatus::Error, "no HTTP status code"},
        {"-1 expected, 500 received", "HTTP/1.1 500 X\r\n", -1, ProbeStatus::Error,
         "HTTP 500 Internal Server Error"},
    };
    for (const ExpectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        WebResponse response;
        response.append(c.response);
        ProbeResult r = response.classify(9, c.expected);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
    }
}

TEST(WebResponseTest, ReadsAtMostTheCapAndKeepsTheFirstLine) {
    WebResponse response;
    // Ends in the middle of a header, so the status line is complete but the head is not.
    response.append("HTTP/1.1 200 OK\r\nContent-");
    const std::string chunk(WebResponse::kReadChunk, 'x');
    // Until the response is full there must be something left to ask for, or a reader that trusts
    // nextReadSize would request zero bytes without getting further.
    while (!response.full()) {
        EXPECT_GT(response.nextReadSize(), 0u);
        response.append(chunk);
    }
    // Offered after the cap is reached: received must stay at exactly kMaxRead, and the status
    // line must still be there to classify.
    response.append(chunk);
    EXPECT_EQ(response.received(), WebResponse::kMaxRead);
    EXPECT_EQ(response.text(), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(response.nextReadSize(), 0u);
    EXPECT_EQ(response.classify(3).details, "HTTP 200 OK");
}

// Reads may cut the answer anywhere, even inside the code: "HTTP/1.1 3" and "01 Moved" together
// must give 301.
TEST(WebResponseTest, StatusLineSplitOverReadsIsKeptWhole) {
    const struct {
        const char* name;
        // Appended one by one, in this order. In the last row 13 bytes and then kMaxRead more go
        // past the cap without a line end, so the answer has no status line although "200" is in
        // it.
        std::vector<std::string> reads;
        const char* details;
    } cases[] = {
        {"line end in the third read",
         {"HTTP/1.1 3", "01 Moved", "\r\nLocation: /x\r\n\r\n"},
         "HTTP 301 Moved Permanently"},
        {"bare line end alone", {"HTTP/1.1 404 Not Found", "\n", "\n"}, "HTTP 404 Not Found"},
        {"no line end within the cap",
         {"HTTP/1.1 200 ", std::string(WebResponse::kMaxRead, 'x')},
         "no HTTP status line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebResponse response;
        for (const std::string& read : c.reads) {
            response.append(read);
        }
        EXPECT_EQ(response.classify(3).details, c.details);
        // Also holds for the row without a line end: the text kept never grows beyond the cap.
        EXPECT_LE(response.text().size(), WebResponse::kMaxRead);
    }
}

// Without a path the request asks for "/". Comparing the whole string also fixes the order of the
// headers and the blank line that ends the head.
TEST(WebResponseTest, RequestCarriesTheHostUnchanged) {
    EXPECT_EQ(webRequest("example.test"),
              "GET / HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(webRequest("127.0.0.1"), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

} // namespace

// The target goes out exactly as given: "%20" is neither decoded nor escaped again.
TEST(WebRequest, SendsThePathWithItsQuery) {
    EXPECT_EQ(webRequest("example.test", "/health?deep=1&x=%20"),
              "GET /health?deep=1&x=%20 HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n");
    // A target starts with a slash; a query, percent escapes and a tilde are allowed.
    for (const char* good : {"/", "/health", "/a/b?c=d&e=%2F", "/~user/"}) {
        EXPECT_TRUE(isRequestTarget(good)) << good;
    }
    // A space would end the target early in the request line, and a line break would start a
    // header of its own: "/a\r\nHost: x" would add a second Host line. Tab and DEL (0x7f) are
    // control characters, and the other rows do not start with a slash.
    for (const char* bad : {"", "health", "/a b", "/a\r\nHost: x", "/tab\there", "/del\x7f", "http://x/"}) {
        EXPECT_FALSE(isRequestTarget(bad)) << bad;
    }
}

// A missing text does not change the status: the result stays Available and textMissing is set
// beside it. It is set only for an answer that is otherwise Available, so the 503 without "ok" is
// reported as an Error alone.
TEST(WebResponse, TheStatusAndTheExpectedTextAreReported) {
    // `expectedStatus` is what classify is told to accept; `httpStatus` is the code that must be
    // reported as received, also for refusals and errors.
    const struct {
        const char* name;
        std::string expectedText;
        std::string response;
        std::int32_t expectedStatus;
        ProbeStatus status;
        std::int32_t httpStatus;
        bool textMissing;
    } cases[] = {
        {"no text wanted", "", "HTTP/1.1 200 OK\r\n\r\nanything", 200, ProbeStatus::Available, 200, false},
        {"text there", "ok", "HTTP/1.1 200 OK\r\n\r\nall ok", 200, ProbeStatus::Available, 200, false},
        {"text missing", "ok", "HTTP/1.1 200 OK\r\n\r\nmaintenance", 200, ProbeStatus::Available, 200, true},
        {"a failure is not also missing text", "ok", "HTTP/1.1 503 Busy\r\n\r\nmaintenance", 200,
         ProbeStatus::Error, 503, false},
        {"the expected 404", "gone", "HTTP/1.1 404 Not Found\r\n\r\ngone", 404, ProbeStatus::Available, 404,
         false},
        {"a refusal", "", "HTTP/1.1 403 Forbidden\r\n\r\n", 200, ProbeStatus::Refused, 403, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wanted text is given at construction, before any bytes arrive, so that it can be
        // looked for while reading.
        WebResponse response(c.expectedText);
        response.append(c.response);
        const ProbeResult r = response.classify(1234, c.expectedStatus);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.httpStatus, c.httpStatus);
        EXPECT_EQ(r.textMissing, c.textMissing);
        // Every row has a readable code, so the refusal and the error carry the latency as well.
        EXPECT_EQ(r.latencyUs, 1234);
    }
    // Without a line end there is no status line, and 0 stands for no code.
    WebResponse none;
    none.append("garbage");
    EXPECT_EQ(none.classify(1).httpStatus, 0) << "no status line, no status";
}

// The first append brings the head without "ready", so more must be read. The second has the word
// between two runs of 10000 bytes; finding it makes the response full, while text still returns
// just the status line.
TEST(WebResponse, ReadingStopsOnceTheTextIsFoundAndKeepsOnlyTheStatusLine) {
    WebResponse response("ready");
    response.append("HTTP/1.1 200 OK\r\nServer: t\r\n\r\n");
    EXPECT_FALSE(response.full());
    response.append(std::string(10000, 'x') + "ready" + std::string(10000, 'y'));
    EXPECT_TRUE(response.full());
    EXPECT_EQ(response.text(), "HTTP/1.1 200 OK\r\n");
    // Without a text the cap of the status-line reading holds.
    WebResponse plain;
    // 19 bytes of head and 20000 of body are still below the cap, so the response is not full.
    plain.append("HTTP/1.1 200 OK\r\n\r\n" + std::string(20000, 'x'));
    EXPECT_FALSE(plain.full());
    EXPECT_EQ(plain.text(), "HTTP/1.1 200 OK\r\n");
}
