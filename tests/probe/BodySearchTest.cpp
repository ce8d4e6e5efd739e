/*
 * Feeds HTTP responses to BodySearch and checks when a text counts as found and when the search
 * needs no more input. A table of whole responses is cut into pieces of several sizes, so the
 * answer must not depend on where a read happens to end. A second test feeds by hand and looks at
 * the state between feeds, which the table cannot show.
 */
#include "probe/BodySearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds `response` in pieces of `piece` bytes.
bool foundIn(const std::string& text, const std::string& response, std::size_t piece) {
    BodySearch search(text);
    // The last piece may be shorter, as substr stops at the end of the text. Feeding goes on after
    // the search has settled, so later input must not change the answer. A piece of zero bytes
    // would loop forever.
    for (std::size_t at = 0; at < response.size(); at += piece) {
        search.feed(std::string_view(response).substr(at, piece));
    }
    return search.found();
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

TEST(BodySearch, FindsTheTextInTheBodyHoweverTheResponseArrives) {
    // The chunked body joins "status: a" (9 bytes) and "ll good" (7 bytes), so the text is whole
    // once the size line between them is gone. At the limit, the 8 bytes of "all good" end exactly
    // on it after kMaxBody - 8 bytes; after kMaxBody - 4 just "all " fits.
    const struct {
        const char* name;
        std::string response;
        bool found;
    } cases[] = {
        {"in the body", kHead + "status: all good\n", true},
        {"absent", kHead + "Under maintenance\n", false},
        {"only in the head", "HTTP/1.1 200 OK\r\nX-Status: all good\r\n\r\nnothing here", false},
        {"no body", kHead, false},
        {"bare line ends", "HTTP/1.1 200 OK\nServer: t\n\nall good", true},
        {"chunked, across a chunk boundary",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nstatus: a\r\n7;ext=1\r\nll "
         "good\r\n0\r\n\r\n",
         true},
        {"chunked, the size lines are not body",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n", false},
        {"chunked, after the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nall good", false},
        {"just inside the first 64 KB", kHead + std::string(BodySearch::kMaxBody - 8, 'x') + "all good",
         true},
        {"past the first 64 KB", kHead + std::string(BodySearch::kMaxBody - 4, 'x') + "all good", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, c.response.size()}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(foundIn("all good", c.response, piece), c.found);
        }
    }
}

TEST(BodySearch, SettlesOnceFoundOrOnceTheBodyEnds) {
    BodySearch found("ok");
    found.feed(kHead + "o");
    EXPECT_FALSE(found.settled());
    found.feed("k and more");
    EXPECT_TRUE(found.found());
    EXPECT_TRUE(found.settled()) << "nothing more needs reading";

    BodySearch chunked("ok");
    // The chunk ends in "o", so a further chunk could still complete "ok"; the chunk of size zero
    // rules that out.
    chunked.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n");
    EXPECT_FALSE(chunked.settled());
    chunked.feed("0\r\n\r\n");
    EXPECT_TRUE(chunked.settled());
    EXPECT_FALSE(chunked.found());

    BodySearch endless("ok");
    endless.feed(kHead);
    const std::string block(4096, 'x');
    for (std::size_t fed = 0; fed < BodySearch::kMaxBody; fed += block.size()) {
        EXPECT_FALSE(endless.settled());
        endless.feed(block);
    }
    EXPECT_TRUE(endless.settled());
    EXPECT_FALSE(endless.found());

    BodySearch noHead("ok");
    noHead.feed(std::string(BodySearch::kMaxHead + 8, 'h'));
    EXPECT_TRUE(noHead.settled()) << "a head without end is not searched further";
}

} // namespace
