#include "actions/WebhookUrl.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* name;
    const char* text;
    bool valid;
    bool https;
    const char* host;
    int port;
    const char* target;
    const char* userinfo;
};

const UrlCase kUrls[] = {
    {"plain http", "http://example.org/hook", true, false, "example.org", 80, "/hook", ""},
    {"https with port and query", "https://push.example.org:8443/a/b?token=x", true, true, "push.example.org",
     8443, "/a/b?token=x", ""},
    {"no path", "https://example.org", true, true, "example.org", 443, "/", ""},
    {"query without path", "http://example.org?x=1", true, false, "example.org", 80, "/?x=1", ""},
    {"fragment dropped", "http://example.org/p#frag", true, false, "example.org", 80, "/p", ""},
    {"user and password", "https://me:secret@example.org/", true, true, "example.org", 443, "/", "me:secret"},
    {"IPv6 literal", "http://[::1]:9000/x", true, false, "::1", 9000, "/x", ""},
    {"upper-case scheme and host", "HTTPS://Example.ORG/", true, true, "example.org", 443, "/", ""},
    {"other scheme", "ftp://example.org/", false, false, "", 0, "", ""},
    {"file scheme", "file:///etc/passwd", false, false, "", 0, "", ""},
    {"no scheme", "example.org/hook", false, false, "", 0, "", ""},
    {"space", "http://example.org/a b", false, false, "", 0, "", ""},
    {"line feed", "http://example.org/\nHost: x", false, false, "", 0, "", ""},
    {"port zero", "http://example.org:0/", false, false, "", 0, "", ""},
    {"port too large", "http://example.org:70000/", false, false, "", 0, "", ""},
    {"port not a number", "http://example.org:8o/", false, false, "", 0, "", ""},
    {"no host", "http:///path", false, false, "", 0, "", ""},
    {"bad host character", "http://exa$mple.org/", false, false, "", 0, "", ""},
    {"unclosed bracket", "http://[::1/x", false, false, "", 0, "", ""},
    {"empty", "", false, false, "", 0, "", ""},
};

class WebhookUrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebhookUrlParse, TakesTheAddressApart) {
    const UrlCase& c = GetParam();
    std::string why;
    const auto url = WebhookUrl::parse(c.text, &why);
    ASSERT_EQ(url.has_value(), c.valid) << why;
    if (!c.valid) {
        EXPECT_FALSE(why.empty());
        return;
    }
    EXPECT_EQ(url->https, c.https);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->userinfo, c.userinfo);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebhookUrlParse, ::testing::ValuesIn(kUrls), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

TEST(WebhookUrl, RedactedFormKeepsNoPathQueryOrPassword) {
    const auto url = WebhookUrl::parse("https://me:secret@hooks.example.org:8443/services/T0KEN?key=abc");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->redacted(), "https://hooks.example.org:8443");
    EXPECT_EQ(WebhookUrl::parse("http://[::1]/x")->redacted(), "http://[::1]");
}

TEST(WebhookUrl, RedirectTargetsResolveAgainstTheAddress) {
    const auto base = WebhookUrl::parse("http://example.org:8080/hooks/in?x=1");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->resolve("/other")->target, "/other");
    EXPECT_EQ(base->resolve("next?y=2")->target, "/hooks/next?y=2");
    EXPECT_EQ(base->resolve("next")->port, 8080);
    const auto absolute = base->resolve("https://elsewhere.example.org/z");
    ASSERT_TRUE(absolute);
    EXPECT_TRUE(absolute->https);
    EXPECT_EQ(absolute->host, "elsewhere.example.org");
    const auto schemeRelative = base->resolve("//third.example.org/q");
    ASSERT_TRUE(schemeRelative);
    EXPECT_FALSE(schemeRelative->https);
    EXPECT_EQ(schemeRelative->host, "third.example.org");
    EXPECT_FALSE(base->resolve("ftp://example.org/"));
    EXPECT_FALSE(base->resolve(""));
}

} // namespace
