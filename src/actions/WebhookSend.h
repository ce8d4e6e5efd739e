#pragma once

#include "actions/ActionSettings.h"

#include <chrono>
#include <functional>
#include <string>

struct ssl_ctx_st;

// One webhook delivery: a POST of the event's body to the configured address, following up to
// three redirects to http or https addresses, retried with growing pauses when the receiver
// cannot be reached, fails its TLS handshake, answers 5xx or runs out of time. A 4xx answer is
// final. Blocks its caller (one of the actions' threads).
class WebhookSend {
public:
    struct Options {
        std::chrono::milliseconds limit{10000};     // per attempt
        std::chrono::milliseconds firstPause{1000}; // before the first retry; doubled for each next
        int retries = 3;
        int redirects = 3;
        // The TLS client context (verifying against the system's roots); null: https fails.
        std::function<ssl_ctx_st*()> tls;
        // Whether to stop early (the program is ending).
        std::function<bool()> stopping;
    };

    struct Outcome {
        bool delivered = false;
        int attempts = 0;
        int status = 0;    // the last HTTP status received, 0 when none
        std::string error; // why the last attempt failed, without the address's secret parts
    };

    struct Request {
        std::string url;
        std::string header; // "Name: value" or empty
        std::string contentType;
        std::string title; // sent as a "Title" header when not empty (the plain-text form)
        std::string body;
    };

    static Outcome send(const Request& request, const Options& options);
};
