/*
 * Keeps three sets of uptime counters fed from one place: the constructor gives the store a single
 * listener that passes each saved result and its sequence to all three. load() then fills one set
 * with what the store already holds. The window argument picks the set through counters(), which
 * throws for a value other than the three known ones.
 */
#include "session/UptimeBook.h"

#include "store/DatabaseManager.h"

#include <stdexcept>
#include <utility>

UptimeBook::UptimeBook(std::shared_ptr<DatabaseManager> database)
    : database_(std::move(database)), day_(std::make_shared<UptimeCounters>()),
      week_(std::make_shared<UptimeCounters>()), allTime_(std::make_shared<UptimeCounters>()) {
    if (database_) {
        // The counters, not the book, go with the listener: a save that is being told
        // while the book goes still finds them.
        database_->setSaveListener(
            [day = day_, week = week_, allTime = allTime_](const ScanResult& result, std::uint64_t sequence) {
                day->record(result, sequence);
                week->record(result, sequence);
                allTime->record(result, sequence);
            });
    }
}

UptimeBook::~UptimeBook() {
    if (database_) {
        // The empty function takes the place of the constructor's listener, so later saves no
        // longer reach these counters.
        database_->setSaveListener({});
    }
}

bool UptimeBook::load(std::int64_t window, std::int64_t now) {
    if (!database_) {
        return false;
    }
    return counters(window).load(
        window, now, [database = database_](std::int64_t since, const UptimeCounters::Sink& sink) {
            return database->readUptimeCounts(since, sink);
        });
}

bool UptimeBook::ensureLoaded(std::int64_t window, std::int64_t now) {
    // While the counters report that they are not loaded, each call tries the store again.
    return counters(window).loaded() || load(window, now);
}

UptimeCounters& UptimeBook::counters(std::int64_t window) const {
    switch (window) {
    case kDay:
        return *day_;
    case kWeek:
        return *week_;
    case kAllTime:
        return *allTime_;
    default:
        throw std::invalid_argument("no uptime is kept over " + std::to_string(window) + " seconds");
    }
}

std::map<std::string, double> UptimeBook::figures(std::int64_t window, std::int64_t now) const {
    return counters(window).figures(now);
}
