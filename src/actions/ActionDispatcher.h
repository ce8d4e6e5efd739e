#pragma once

#include "actions/ActionBatcher.h"
#include "actions/ActionEvent.h"
#include "actions/ActionSettings.h"
#include "actions/WebhookSend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TlsClientContext;

// What one call of an action came to: a line for the log and the user, and whether it succeeded
// (the program exited with status 0, the receiver answered 2xx).
struct ActionReport {
    std::string line;
    bool succeeded = false;
};

// Runs the configured actions for each event, off the caller's thread: the user's program (at
// most four at once, the rest queued, the oldest dropped beyond 100) and the webhook (one
// delivery at a time, retried). Outages and recoveries are gathered for a few seconds first
// (`ActionBatcher`). What each call came to goes to the log, never a secret of its address or
// header. The caller never waits, except in `test`.
class ActionDispatcher {
public:
    struct Options {
        std::chrono::milliseconds window{10000};       // gathering outages and recoveries
        std::chrono::milliseconds programLimit{10000}; // a program is ended after it
        int programSlots = 4;
        std::size_t maxQueued = 100;
        WebhookSend::Options webhook;
        // Called with each finished call's report (tests read it); may be empty.
        std::function<void(const ActionReport&)> report;
    };

    ActionDispatcher();
    explicit ActionDispatcher(Options options);
    ~ActionDispatcher();
    ActionDispatcher(const ActionDispatcher&) = delete;
    ActionDispatcher& operator=(const ActionDispatcher&) = delete;

    void configure(const ActionSettings& settings);
    ActionSettings settings() const;

    // An outage, recovery or warning: gathered, then handed to every configured action. A warning
    // goes only when the settings ask for warnings.
    void post(const ActionEvent& event);
    // Runs every configured action once with `event` (a test) and waits for them; one line a
    // configured action saying what happened, none when nothing is configured.
    std::vector<ActionReport> test(const ActionEvent& event);

    // Ends every call now: a running program is ended, queued calls are dropped (with a log line),
    // a webhook stops before its next attempt. Also done when it goes.
    void stop();

    // Events gathered but not yet handed on, and calls queued: for tests and the log.
    std::size_t pending() const;

private:
    struct ProgramJob {
        std::vector<std::string> argv;
        ActionEvent event;
    };
    struct WebhookJob {
        WebhookSend::Request request;
    };

    void startThreads();
    void gatherLoop();
    void programLoop();
    void webhookLoop();
    void handOn(const ActionEvent& event);
    ActionReport runProgram(const ProgramJob& job);
    ActionReport deliver(const WebhookJob& job, const WebhookSend::Options& options);
    WebhookJob webhookJob(const ActionEvent& event, const ActionSettings& settings) const;
    void say(const ActionReport& report);
    std::int64_t nowMs() const;

    Options options_;
    std::unique_ptr<TlsClientContext> tls_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool started_ = false;
    ActionSettings settings_;
    ActionBatcher batcher_;
    std::deque<ProgramJob> programs_;
    std::deque<WebhookJob> webhooks_;
    std::vector<std::thread> threads_;
};
