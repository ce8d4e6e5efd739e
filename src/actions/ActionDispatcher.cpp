/*
 * Carries an event from post through the batcher into queues of program and webhook calls, then to
 * worker threads that make the calls and report the results. One thread gathers, one sends
 * webhooks and programSlots threads run programs. One mutex guards settings, batcher, queues and
 * the stop flag; one condition variable wakes all the threads, so each rechecks its own condition.
 * Programs and webhooks run with the mutex released. test bypasses batcher and queues and works in
 * the caller's thread.
 */
#include "actions/ActionDispatcher.h"

#include "actions/ActionPayload.h"
#include "actions/ProgramRun.h"
#include "actions/WebhookUrl.h"
#include "app/Logger.h"
#include "probe/TlsClientContext.h"

ActionDispatcher::ActionDispatcher() : ActionDispatcher(Options{}) {}

// batcher_ reads options_.window, so options_ must be declared before it in the class: members are
// initialised in declaration order.
ActionDispatcher::ActionDispatcher(Options options)
    : options_(std::move(options)), tls_(std::make_unique<TlsClientContext>()), batcher_(options_.window) {
    if (!options_.webhook.tls) {
        options_.webhook.tls = [this] { return tls_->get(); };
    }
    // Set even if the caller supplied one. It takes mutex_, so a webhook must never be sent with
    // that lock held.
    options_.webhook.stopping = [this] {
        std::lock_guard lock(mutex_);
        return stopping_;
    };
}

// stop only raises the flag and empties the queues; the joins wait for calls still running. They
// are made without the lock, which the threads need in order to finish.
ActionDispatcher::~ActionDispatcher() {
    stop();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void ActionDispatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit stop, neither counts nor logs
        // again.
        if (stopping_) {
            return;
        }
        stopping_ = true;
        const std::size_t left = batcher_.takeAll().size() + programs_.size() + webhooks_.size();
        programs_.clear();
        webhooks_.clear();
        if (left > 0) {
            logMessage(LogLevel::WARN, "Actions: %zu calls not made, the program is ending", left);
        }
    }
    wake_.notify_all();
}

void ActionDispatcher::configure(const ActionSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

ActionSettings ActionDispatcher::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// A steady clock, so setting the system time neither closes a window early nor holds it open.
std::int64_t ActionDispatcher::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ActionDispatcher::startThreads() {
    // Under the lock: the threads start with the first event, so a program that never uses an
    // action keeps none.
    if (started_) {
        return;
    }
    started_ = true;
    threads_.emplace_back([this] { gatherLoop(); });
    threads_.emplace_back([this] { webhookLoop(); });
    for (int i = 0; i < options_.programSlots; ++i) {
        threads_.emplace_back([this] { programLoop(); });
    }
}

void ActionDispatcher::post(const ActionEvent& event) {
    {
        std::lock_guard lock(mutex_);
        if (!settings_.any() || stopping_) {
            return;
        }
        // The event that ends a warning is held back together with the warning itself, so nobody
        // hears the end of something never announced.
        if ((event.kind == ActionEventKind::Warning || event.endsWarning) && !settings_.onWarnings) {
            return;
        }
        startThreads();
        batcher_.add(event, nowMs());
    }
    // The gathering thread may be in its untimed wait and would otherwise not notice the new
    // window.
    wake_.notify_all();
}

// All open windows together count as one, and a call already taken off its queue is not counted.
// Two program calls, one webhook and three kinds still gathering give 4; 0 does not mean that no
// call is running.
std::size_t ActionDispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return programs_.size() + webhooks_.size() + (batcher_.nextDue() ? 1 : 0);
}

// Under the lock: queues the calls of one gathered event.
void ActionDispatcher::handOn(const ActionEvent& event) {
    // Settings are read when the window closes, not when the event was posted, so a change made
    // meanwhile applies to it.
    if (!settings_.program.empty()) {
        if (programs_.size() >= options_.maxQueued) {
            programs_.pop_front();
            logMessage(LogLevel::WARN, "Actions: more than %zu program calls waiting; the oldest is dropped",
                       options_.maxQueued);
        }
        programs_.push_back({settings_.program, event});
    }
    if (!settings_.webhookUrl.empty()) {
        if (webhooks_.size() >= options_.maxQueued) {
            webhooks_.pop_front();
            logMessage(LogLevel::WARN, "Actions: more than %zu webhook calls waiting; the oldest is dropped",
                       options_.maxQueued);
        }
        webhooks_.push_back(webhookJob(event, settings_));
    }
}

void ActionDispatcher::gatherLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto due = batcher_.nextDue();
        if (due) {
            // An overdue window waits 0 ms rather than a negative time: due at 10000, the wait is
            // 6000 at 4000 and 0 at 10500. Waking early does no harm, since takeDue then returns
            // nothing and the loop waits again.
            const auto wait = std::chrono::milliseconds(std::max<std::int64_t>(0, *due - nowMs()));
            wake_.wait_for(lock, wait);
        } else {
            wake_.wait(lock);
        }
        const auto ready = batcher_.takeDue(nowMs());
        for (const ActionEvent& event : ready) {
            handOn(event);
        }
        if (!ready.empty()) {
            wake_.notify_all();
        }
    }
}

void ActionDispatcher::programLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !programs_.empty(); });
        if (stopping_) {
            return;
        }
        // The job leaves the queue before the lock is released, so no two program threads can take
        // the same one.
        ProgramJob job = std::move(programs_.front());
        programs_.pop_front();
        // Holding the lock during the run would block post, and the stop check inside runProgram
        // takes it too.
        lock.unlock();
        say(runProgram(job));
        lock.lock();
    }
}

// A single thread serves this queue, so webhooks go out in queue order and a slow one delays those
// behind it.
void ActionDispatcher::webhookLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !webhooks_.empty(); });
        if (stopping_) {
            return;
        }
        WebhookJob job = std::move(webhooks_.front());
        webhooks_.pop_front();
        lock.unlock();
        say(deliver(job, options_.webhook));
        lock.lock();
    }
}

// job.argv must not be empty, which handOn and test check beforehand. Success needs a start, no
// timeout and exit status 0; program output is added to the line either way.
ActionReport ActionDispatcher::runProgram(const ProgramJob& job) {
    const ProgramRun::Outcome outcome =
        ProgramRun::run(job.argv, ActionPayload::environment(job.event), options_.programLimit, [this] {
            std::lock_guard lock(mutex_);
            return stopping_;
        });
    std::string line = std::string("Actions: program ") + job.argv.front() + " for the " +
                       actionEventName(job.event.kind) + " " +
                       ProgramRun::describe(outcome, options_.programLimit);
    if (!outcome.output.empty()) {
        line += "; its output: " + outcome.output;
    }
    return {line, outcome.started && !outcome.timedOut && outcome.exitStatus == 0};
}

ActionDispatcher::WebhookJob ActionDispatcher::webhookJob(const ActionEvent& event,
                                                          const ActionSettings& settings) const {
    WebhookJob job;
    job.request.url = settings.webhookUrl;
    job.request.header = settings.webhookHeader;
    if (settings.webhookFormat == WebhookFormat::Text) {
        job.request.contentType = "text/plain; charset=utf-8";
        job.request.title = ActionPayload::textTitle(event);
        job.request.body = ActionPayload::textBody(event);
    } else {
        job.request.contentType = "application/json";
        job.request.body = ActionPayload::jsonBody(event);
    }
    return job;
}

ActionReport ActionDispatcher::deliver(const WebhookJob& job, const WebhookSend::Options& options) {
    const WebhookSend::Outcome outcome = WebhookSend::send(job.request, options);
    const auto url = WebhookUrl::parse(job.request.url);
    // The line names the redacted form of the URL, or a fixed phrase if it does not parse, because
    // webhook URLs often carry a token.
    const std::string where = url ? url->redacted() : std::string("the webhook");
    if (outcome.delivered) {
        return {"Actions: webhook to " + where + " delivered (HTTP " + std::to_string(outcome.status) + ")",
                true};
    }
    return {"Actions: webhook to " + where + " failed after " + std::to_string(outcome.attempts) +
                (outcome.attempts == 1 ? " attempt: " : " attempts: ") + outcome.error,
            false};
}

// Runs on the worker threads without the lock, so options_.report may be called from several
// threads at once.
void ActionDispatcher::say(const ActionReport& report) {
    logMessage(report.succeeded ? LogLevel::INFO : LogLevel::WARN, "%s", report.line.c_str());
    if (options_.report) {
        options_.report(report);
    }
}

// Blocks until both calls are done. It works on a copy of the settings and ignores onWarnings; the
// reports are returned, not passed to options_.report.
std::vector<ActionReport> ActionDispatcher::test(const ActionEvent& event) {
    const ActionSettings settings = this->settings();
    std::vector<ActionReport> lines;
    if (!settings.program.empty()) {
        lines.push_back(runProgram({settings.program, event}));
    }
    if (!settings.webhookUrl.empty()) {
        WebhookSend::Options options = options_.webhook;
        options.retries = 0; // the user waits for the answer
        lines.push_back(deliver(webhookJob(event, settings), options));
    }
    for (const ActionReport& report : lines) {
        logMessage(report.succeeded ? LogLevel::INFO : LogLevel::WARN, "%s", report.line.c_str());
    }
    return lines;
}
