#include "actions/ActionDispatcher.h"

#include "probe/TlsTestServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WebhookReceiver.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

ActionEvent outage(const std::string& host) {
    ActionEvent event;
    event.kind = ActionEventKind::Outage;
    event.hosts = {{host, "192.0.2.7", "Lab", "bench host"}};
    event.services = {{host, "Ping", "ICMP", 0, "Timeout", -1, "no answer within 5 s"}};
    event.startedAt = 1798000000;
    return event;
}

ActionDispatcher::Options fastOptions() {
    ActionDispatcher::Options options;
    options.window = 200ms;
    options.programLimit = 2s;
    options.webhook.firstPause = 20ms;
    options.webhook.limit = 2s;
    return options;
}

template <typename Predicate> bool waitFor(Predicate done, std::chrono::milliseconds limit = 5000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string script(const test::TempDir& dir, const std::string& body) {
    const auto path = dir.path() / "action.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

TEST(ActionDispatcher, DefaultsAreTheDocumentedLimits) {
    const ActionDispatcher::Options defaults;
    EXPECT_EQ(defaults.window, 10s);
    EXPECT_EQ(defaults.programLimit, 10s);
    EXPECT_EQ(defaults.programSlots, 4);
    EXPECT_EQ(defaults.maxQueued, 100u);
    EXPECT_EQ(defaults.webhook.limit, 10s);
    EXPECT_EQ(defaults.webhook.retries, 3);
    EXPECT_EQ(defaults.webhook.redirects, 3);
}

TEST(ActionDispatcher, TwoHundredOutagesAtOnceMakeOneCallOfEachAction) {
    test::TempDir dir;
    const auto calls = dir.path() / "calls";
    test::WebhookReceiver receiver({200});
    ActionDispatcher dispatcher(fastOptions());
    ActionSettings settings;
    settings.program = {
        script(dir, "printf '%s\\n' \"$VORNELSTEAD_HOSTS\" | wc -l >> '" + calls.string() + "'\n")};
    settings.webhookUrl = receiver.url();
    dispatcher.configure(settings);
    for (int i = 0; i < 200; ++i) {
        dispatcher.post(outage("host" + std::to_string(i)));
    }
    ASSERT_TRUE(waitFor([&] { return receiver.received().size() == 1 && std::filesystem::exists(calls); }));
    std::this_thread::sleep_for(400ms); // nothing more may come
    EXPECT_EQ(readFile(calls), "200\n");
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 1u);
    const auto body = nlohmann::json::parse(received[0].body);
    EXPECT_EQ(body["event"], "outage");
    EXPECT_EQ(body["host"], "host0");
    EXPECT_EQ(body["hosts"].size(), 200u);
    EXPECT_NE(received[0].head.find("Content-Type: application/json"), std::string::npos);
}

TEST(ActionDispatcher, AtMostFourProgramsRunAtOnce) {
    test::TempDir dir;
    const auto running = dir.path() / "running";
    std::filesystem::create_directory(running);
    const auto counts = dir.path() / "counts";
    ActionDispatcher::Options options = fastOptions();
    options.window = 0ms;
    ActionDispatcher dispatcher(options);
    ActionSettings settings;
    settings.program = {script(dir, "touch '" + running.string() + "/'$$; ls '" + running.string() +
                                        "' | wc -l >> '" + counts.string() + "'; sleep 0.3; rm '" +
                                        running.string() + "/'$$\n")};
    dispatcher.configure(settings);
    for (int i = 0; i < 10; ++i) {
        dispatcher.post(outage("h" + std::to_string(i)));
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(waitFor([&] {
        std::istringstream lines(readFile(counts));
        return std::count(std::istreambuf_iterator<char>(lines), {}, '\n') == 10;
    }));
    std::istringstream lines(readFile(counts));
    int most = 0;
    for (int n = 0; lines >> n;) {
        most = std::max(most, n);
    }
    EXPECT_LE(most, 4);
    EXPECT_GE(most, 2);
}

TEST(ActionDispatcher, BeyondTheQueueTheOldestCallsAreDroppedWithALogLine) {
    test::TempDir dir;
    test::LogCapture log;
    const auto calls = dir.path() / "calls";
    ActionDispatcher::Options options = fastOptions();
    options.window = 0ms;
    options.programSlots = 1;
    options.maxQueued = 3;
    ActionDispatcher dispatcher(options);
    ActionSettings settings;
    settings.program = {script(dir, "echo \"$VORNELSTEAD_HOST\" >> '" + calls.string() + "'; sleep 0.2\n")};
    dispatcher.configure(settings);
    for (int i = 0; i < 10; ++i) {
        dispatcher.post(outage("h" + std::to_string(i)));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(waitFor([&] { return dispatcher.pending() == 0; }));
    std::this_thread::sleep_for(400ms);
    const std::string ran = readFile(calls);
    EXPECT_LT(std::count(ran.begin(), ran.end(), '\n'), 10);
    EXPECT_NE(ran.find("h9\n"), std::string::npos); // the newest is kept
    EXPECT_GE(log.countContaining("the oldest is dropped"), 1);
}

struct RetryCase {
    const char* name;
    std::vector<int> statuses;
    bool delivered;
    std::size_t attempts;
};

class WebhookRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(WebhookRetries, RetriesOnlyWhatARetryCanMend) {
    const RetryCase& c = GetParam();
    test::WebhookReceiver receiver(c.statuses);
    WebhookSend::Options options = fastOptions().webhook;
    WebhookSend::Request request{receiver.url(), "X-Token: t0ken", "application/json", "", "{}"};
    const auto outcome = WebhookSend::send(request, options);
    EXPECT_EQ(outcome.delivered, c.delivered) << outcome.error;
    EXPECT_EQ(receiver.received().size(), c.attempts);
    EXPECT_EQ(static_cast<std::size_t>(outcome.attempts), c.attempts);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebhookRetries,
                         ::testing::Values(RetryCase{"TwiceUnavailableThenOk", {503, 503, 200}, true, 3},
                                           RetryCase{"BadRequestIsFinal", {400}, false, 1},
                                           RetryCase{
                                               "AlwaysFailingGivesUpAfterThreeRetries", {500}, false, 4},
                                           RetryCase{"OkAtOnce", {204}, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Webhook, AnUnreachableReceiverIsLoggedAndTheRestGoesOn) {
    test::LogCapture log;
    ActionDispatcher dispatcher(fastOptions());
    ActionSettings settings;
    settings.webhookUrl = "http://127.0.0.1:" + std::to_string(test::closedTcpPort()) + "/hook?token=s3cret";
    dispatcher.configure(settings);
    dispatcher.post(outage("a"));
    ASSERT_TRUE(
        waitFor([&] { return log.countContaining("failed after 4 attempts: connection refused") == 1; }));
    EXPECT_EQ(log.countContaining("s3cret"), 0);
}

TEST(Webhook, TheTokenGoesToTheReceiverAndNeverToTheLog) {
    test::LogCapture log;
    test::WebhookReceiver receiver({200});
    ActionDispatcher dispatcher(fastOptions());
    ActionSettings settings;
    settings.webhookUrl =
        "http://user:pa55word@127.0.0.1:" + std::to_string(receiver.port()) + "/in/T0KEN-PATH";
    settings.webhookHeader = "Authorization: Bearer sekr1t";
    dispatcher.configure(settings);
    dispatcher.post(outage("a"));
    ASSERT_TRUE(waitFor([&] { return log.countContaining("delivered (HTTP 200)") == 1; }));
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].head.rfind("POST /in/T0KEN-PATH HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(received[0].head.find("Authorization: Bearer sekr1t\r\n"), std::string::npos);
    EXPECT_NE(received[0].head.find("Authorization: Basic dXNlcjpwYTU1d29yZA==\r\n"), std::string::npos);
    for (const char* secret : {"sekr1t", "pa55word", "T0KEN", "user:"}) {
        EXPECT_EQ(log.countContaining(secret), 0) << secret;
    }
    EXPECT_EQ(received[0].body.find('/' + std::string("tmp")), std::string::npos);
}

TEST(Webhook, RedirectsAreFollowedAndTheTokenStaysWithItsHost) {
    test::WebhookReceiver target({200});
    // The same loopback host under another name is another host to the redirect rule.
    test::WebhookReceiver redirector({307}, "http://localhost:" + std::to_string(target.port()) + "/moved");
    WebhookSend::Request request{redirector.url(), "X-Token: t0ken", "application/json", "", "{\"a\":1}"};
    const auto outcome = WebhookSend::send(request, fastOptions().webhook);
    ASSERT_TRUE(outcome.delivered) << outcome.error;
    const auto received = target.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].head.rfind("POST /moved ", 0), 0u);
    EXPECT_EQ(received[0].body, "{\"a\":1}");
    EXPECT_EQ(received[0].head.find("t0ken"), std::string::npos);
    EXPECT_NE(redirector.received()[0].head.find("X-Token: t0ken"), std::string::npos);
}

TEST(Webhook, EndlessRedirectsStop) {
    test::WebhookReceiver loop({302}, "/again");
    WebhookSend::Request request{loop.url(), "", "application/json", "", "{}"};
    const auto outcome = WebhookSend::send(request, fastOptions().webhook);
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.error, "too many redirects");
    EXPECT_EQ(loop.received().size(), 4u); // the first request and three redirects
}

TEST(Webhook, ARedirectToAnotherSchemeIsRefused) {
    test::WebhookReceiver redirector({301}, "file:///etc/passwd");
    WebhookSend::Request request{redirector.url(), "", "application/json", "", "{}"};
    const auto outcome = WebhookSend::send(request, fastOptions().webhook);
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(redirector.received().size(), 1u);
}

TEST(Webhook, PlainTextFormCarriesATitle) {
    test::WebhookReceiver receiver({200});
    ActionDispatcher::Options options = fastOptions();
    ActionDispatcher dispatcher(options);
    ActionSettings settings;
    settings.webhookUrl = receiver.url();
    settings.webhookFormat = WebhookFormat::Text;
    dispatcher.configure(settings);
    dispatcher.post(outage("printer.example.org"));
    ASSERT_TRUE(waitFor([&] { return receiver.received().size() == 1; }));
    const auto received = receiver.received()[0];
    EXPECT_NE(received.head.find("Title: printer.example.org is not responding\r\n"), std::string::npos);
    EXPECT_NE(received.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
    EXPECT_NE(received.body.find("printer.example.org / Ping (ICMP): Timeout, no answer within 5 s"),
              std::string::npos);
}

TEST(Webhook, WarningsGoOnlyWhenAskedFor) {
    test::WebhookReceiver receiver({200});
    ActionDispatcher::Options options = fastOptions();
    options.window = 0ms;
    ActionDispatcher dispatcher(options);
    ActionSettings settings;
    settings.webhookUrl = receiver.url();
    dispatcher.configure(settings);
    ActionEvent warning = outage("a");
    warning.kind = ActionEventKind::Warning;
    dispatcher.post(warning);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver.received().empty());
    // The end of a warning goes with it.
    ActionEvent over = outage("a");
    over.kind = ActionEventKind::Recovery;
    over.endsWarning = true;
    dispatcher.post(over);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(receiver.received().empty());
    settings.onWarnings = true;
    dispatcher.configure(settings);
    dispatcher.post(warning);
    ASSERT_TRUE(waitFor([&] { return receiver.received().size() == 1; }));
    dispatcher.post(over);
    ASSERT_TRUE(waitFor([&] { return receiver.received().size() == 2; }));
}

class HttpsWebhook : public ::testing::Test {
protected:
    void SetUp() override {
        authority_.writePem(dir_.file("ca.pem"));
        const char* old = std::getenv("SSL_CERT_FILE");
        oldCertFile_ = old ? old : "";
        hadCertFile_ = old != nullptr;
        ::setenv("SSL_CERT_FILE", dir_.file("ca.pem").c_str(), 1);
    }
    void TearDown() override {
        if (hadCertFile_) {
            ::setenv("SSL_CERT_FILE", oldCertFile_.c_str(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
    }

    test::TempDir dir_;
    test::TestCertificateAuthority authority_{"Webhook test CA"};
    std::string oldCertFile_;
    bool hadCertFile_ = false;
};

TEST_F(HttpsWebhook, DeliversToATrustedReceiverAndRefusesAnUntrustedOne) {
    test::TlsTestServer trusted(authority_.issue("127.0.0.1"),
                                "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    test::TestCertificateAuthority stranger("Somebody else");
    test::TlsTestServer untrusted(stranger.issue("127.0.0.1"),
                                  "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    ActionDispatcher dispatcher(fastOptions()); // its TLS context takes the roots named now
    ActionSettings settings;
    settings.webhookUrl = "https://127.0.0.1:" + std::to_string(trusted.port()) + "/hook";
    dispatcher.configure(settings);
    auto lines = dispatcher.test(outage("a"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].succeeded);
    EXPECT_NE(lines[0].line.find("delivered (HTTP 200)"), std::string::npos) << lines[0].line;
    settings.webhookUrl = "https://127.0.0.1:" + std::to_string(untrusted.port()) + "/hook";
    dispatcher.configure(settings);
    lines = dispatcher.test(outage("a"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].succeeded);
    EXPECT_NE(lines[0].line.find("certificate not trusted"), std::string::npos) << lines[0].line;
}

TEST(ActionDispatcher, TestRunsEveryConfiguredActionAndSaysWhatHappened) {
    test::TempDir dir;
    test::WebhookReceiver receiver({200});
    ActionDispatcher dispatcher(fastOptions());
    EXPECT_TRUE(dispatcher.test(outage("a")).empty());
    ActionSettings settings;
    settings.program = {script(dir, "echo \"event=$VORNELSTEAD_EVENT\"; exit 3\n")};
    settings.webhookUrl = receiver.url();
    dispatcher.configure(settings);
    ActionEvent test;
    test.kind = ActionEventKind::Test;
    const auto lines = dispatcher.test(test);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].succeeded);
    EXPECT_NE(lines[0].line.find("for the test exited with status 3; its output: event=test"),
              std::string::npos)
        << lines[0].line;
    EXPECT_TRUE(lines[1].succeeded);
    EXPECT_NE(lines[1].line.find("delivered (HTTP 200)"), std::string::npos) << lines[1].line;
    EXPECT_EQ(nlohmann::json::parse(receiver.received()[0].body)["event"], "test");
}

TEST(ActionDispatcher, EndingStopsARunningProgramAtOnce) {
    test::TempDir dir;
    const auto started = dir.path() / "started";
    auto dispatcher = std::make_unique<ActionDispatcher>([] {
        auto options = fastOptions();
        options.window = 0ms;
        options.programLimit = 30s;
        return options;
    }());
    ActionSettings settings;
    settings.program = {script(dir, "touch '" + started.string() + "'; sleep 30\n")};
    dispatcher->configure(settings);
    dispatcher->post(outage("a"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(started); }));
    const auto start = std::chrono::steady_clock::now();
    dispatcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

} // namespace
