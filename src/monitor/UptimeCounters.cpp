#include "monitor/UptimeCounters.h"

#include <algorithm>
#include <unordered_map>

namespace {

// As a marker this value can't also be a count in a cell, so 65,534 is the largest count kept in
// the cell itself.
constexpr std::uint16_t kWideCell = 0xFFFF; // the count is kept in the wide map

// Division that rounds down for a positive divisor, where C++ rounds towards zero: -1 / 3600 is 0
// with remainder -1, so the result is -1. Plain division would put the seconds just before and
// just after 0 in the same hour.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

std::int64_t hourOf(std::int64_t time) {
    return floorDiv(time, UptimeCounters::kSecondsPerHour);
}

// Rounds up, so the window is never shorter than asked: 86,400 seconds give 24 hours, 86,401 give
// 25.
std::int64_t windowHours(std::int64_t window) {
    return (window + UptimeCounters::kSecondsPerHour - 1) / UptimeCounters::kSecondsPerHour;
}

// Available results as a share of all, in percent; -1 when there is none (the store's formula).
double percent(std::int64_t total, std::int64_t available) {
    // -1 keeps a host without results apart from one that was never available, which gets 0.
    if (total <= 0) {
        return -1.0;
    }
    return static_cast<double>(available) * 100.0 / static_cast<double>(total);
}

// Together with std::equal_to<> this lets index_ be searched by a string_view without building a
// std::string. It works because the standard gives a string and a view of the same characters the
// same hash.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

} // namespace

// The counts of one window. Hosts are numbered in the order they first appear; host i's hour h
// lives in the slot pair at (i * slots + h % slots) * 2 (total, then available).
class UptimeCounters::State {
public:
    // With a 24-hour window and now in hour 100, firstHour_ is 76 and there are 26 slots, for
    // hours 76 to 101. For all time there are no slots and only the sums are kept.
    State(std::int64_t window, std::int64_t now)
        : window_(window), hours_(window > 0 ? windowHours(window) : 0),
          // The window's hours from its start to now's, and one hour after now for a result
          // stamped a little ahead of this clock.
          slots_(window > 0 ? hours_ + 2 : 0), firstHour_(window > 0 ? hourOf(windowStart(window, now)) : 0) {
    }

    std::int64_t window() const { return window_; }
    std::int64_t since() const { return window_ > 0 ? firstHour_ * kSecondsPerHour : 0; }

    // Adds counts to a host's hour (ignored before the window; hour -1 is all time).
    void add(std::string_view hostname, std::int64_t hour, std::int64_t total, std::int64_t available) {
        if (window_ > 0) {
            // This comes before hostIndex, so a result that is too old doesn't give its host an
            // entry.
            if (hour < firstHour_) {
                return;
            }
            // With hours_ 24 and firstHour_ 76, hours up to 101 fit. Hour 102 moves the start to
            // 78, which puts 102 at offset 24, where the current hour belongs, with one hour still
            // free after it.
            if (hour >= firstHour_ + slots_) {
                // A result newer than the clock of the newest advance: its hour is now's.
                moveTo(hour - hours_);
            }
        }
        const std::size_t host = hostIndex(hostname);
        totals_[host] += total;
        available_[host] += available;
        if (window_ > 0) {
            // The cell must get the same amounts as the sums above, because moveTo later subtracts
            // exactly what the cell holds.
            const std::size_t cell = cellOf(host, hour);
            setCell(cell, cell_(cell) + total);
            setCell(cell + 1, cell_(cell + 1) + available);
        }
    }

    // Takes off every hour before firstHour.
    void moveTo(std::int64_t firstHour) {
        // The window only moves forward. A clock that went back changes nothing, since the hours
        // already taken off can't be restored from here.
        if (window_ <= 0 || firstHour <= firstHour_) {
            return;
        }
        // A jump of slots_ hours or more leaves none of the held hours inside the window, so
        // everything is cleared at once. Hosts keep their numbers with sums of 0, for which
        // percent gives -1.
        if (firstHour - firstHour_ >= slots_) {
            std::fill(cells_.begin(), cells_.end(), std::uint16_t{0});
            wide_.clear();
            std::fill(totals_.begin(), totals_.end(), 0);
            std::fill(available_.begin(), available_.end(), 0);
        } else {
            // Each expired cell has to be emptied as well as subtracted, because its slot is used
            // again: with 26 slots, hours 100 and 126 both fall in slot 22.
            for (std::int64_t hour = firstHour_; hour < firstHour; ++hour) {
                for (std::size_t host = 0; host < totals_.size(); ++host) {
                    const std::size_t cell = cellOf(host, hour);
                    totals_[host] -= cell_(cell);
                    available_[host] -= cell_(cell + 1);
                    setCell(cell, 0);
                    setCell(cell + 1, 0);
                }
            }
        }
        firstHour_ = firstHour;
    }

    // Derives the start as the constructor does, so the window moves only when now - window enters
    // a new hour.
    void advance(std::int64_t now) {
        if (window_ > 0) {
            moveTo(hourOf(windowStart(window_, now)));
        }
    }

    double uptime(std::string_view hostname) const {
        const auto it = index_.find(hostname);
        return it == index_.end() ? -1.0 : percent(totals_[it->second], available_[it->second]);
    }

    std::map<std::string, double> figures() const {
        std::map<std::string, double> all;
        for (const auto& [name, host] : index_) {
            const double p = percent(totals_[host], available_[host]);
            // Leaves out hosts whose results have all left the window; they are still in index_
            // and in hostCount.
            if (p >= 0.0) {
                all.emplace(name, p);
            }
        }
        return all;
    }

    std::size_t hostCount() const { return totals_.size(); }

    // Gives back what the growth of the read left unused.
    void compact() {
        cells_.shrink_to_fit();
        totals_.shrink_to_fit();
        available_.shrink_to_fit();
    }

    // An estimate: the sizes of the map nodes are assumed, not measured. A name of up to 15
    // characters is taken to fit inside the string object, so only longer ones add a buffer.
    std::size_t memoryBytes() const {
        std::size_t names = 0;
        for (const auto& entry : index_) {
            // The node (two pointers, the hash, the number) and the name's own buffer if it has one.
            names += sizeof(entry) + 3 * sizeof(void*) +
                     (entry.first.capacity() > 15 ? entry.first.capacity() : 0);
        }
        return cells_.capacity() * sizeof(std::uint16_t) +
               (totals_.capacity() + available_.capacity()) * sizeof(std::int64_t) + names +
               index_.bucket_count() * sizeof(void*) + wide_.size() * 4 * sizeof(void*);
    }

private:
    // Finds the host's number or gives it the next one. The sums and the block of slots_ * 2
    // zeroed cells grow together, so one number indexes all three vectors.
    std::size_t hostIndex(std::string_view hostname) {
        const auto it = index_.find(hostname);
        if (it != index_.end()) {
            return it->second;
        }
        const std::size_t host = totals_.size();
        index_.emplace(std::string(hostname), host);
        totals_.push_back(0);
        available_.push_back(0);
        cells_.resize(cells_.size() + static_cast<std::size_t>(slots_) * 2, 0);
        return host;
    }

    // Needs a window, since slots_ is 0 for all time. The held hours span exactly slots_
    // consecutive values, so no two of them share a slot.
    std::size_t cellOf(std::size_t host, std::int64_t hour) const {
        const auto slot = static_cast<std::size_t>(hour % slots_);
        return (host * static_cast<std::size_t>(slots_) + slot) * 2;
    }

    // A marked cell must have an entry in wide_, or at() throws; setCell keeps the two in step.
    std::int64_t cell_(std::size_t cell) const {
        const std::uint16_t value = cells_[cell];
        return value == kWideCell ? wide_.at(cell) : value;
    }

    // Drops the old wide entry first, so a count that shrinks or is cleared leaves nothing behind.
    // Going from 65,534 to 65,535 writes the marker and moves the count to wide_.
    void setCell(std::size_t cell, std::int64_t value) {
        if (cells_[cell] == kWideCell) {
            wide_.erase(cell);
        }
        if (value < kWideCell) {
            cells_[cell] = static_cast<std::uint16_t>(value);
        } else {
            cells_[cell] = kWideCell;
            wide_[cell] = value;
        }
    }

    std::int64_t window_;
    std::int64_t hours_;
    std::int64_t slots_;
    std::int64_t firstHour_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
    std::vector<std::int64_t> totals_;
    std::vector<std::int64_t> available_;
    std::vector<std::uint16_t> cells_;
    // Counts of 65,535 and more (a host with hundreds of services), by cell.
    std::unordered_map<std::size_t, std::int64_t> wide_;
};

UptimeCounters::UptimeCounters() = default;
UptimeCounters::~UptimeCounters() = default;

// The old counts stay in place and go on answering during the read, but results saved meanwhile go
// to pending_ only. A failed read discards the old counts too.
bool UptimeCounters::load(std::int64_t window, std::int64_t now, const Reader& read) {
    const std::lock_guard loadLock(loadMutex_);
    {
        const std::lock_guard lock(mutex_);
        loading_ = true;
        pending_.clear();
    }
    auto fresh = std::make_unique<State>(std::max<std::int64_t>(window, 0), now);
    // The read fills the new counts without the lock: saves told meanwhile wait in pending_.
    const std::optional<std::uint64_t> newest = read(
        fresh->since(), [&fresh](std::string_view hostname, std::int64_t hour, std::int64_t total,
                                 std::int64_t available) { fresh->add(hostname, hour, total, available); });
    const std::lock_guard lock(mutex_);
    loading_ = false;
    if (!newest) {
        state_.reset();
        pending_.clear();
        return false;
    }
    state_ = std::move(fresh);
    for (const Pending& p : pending_) {
        // The read already holds results up to *newest. If that is 41, a pending 41 is skipped and
        // 42 is added.
        if (p.sequence > *newest) {
            state_->add(p.hostname, hourOf(p.scannedAt), 1, p.available ? 1 : 0);
        }
    }
    pending_.clear();
    pending_.shrink_to_fit();
    state_->compact();
    return true;
}

void UptimeCounters::record(const ScanResult& result, std::uint64_t sequence) {
    if (result.maintenance) {
        return; // as the store's roll-ups, which leave it out
    }
    const bool available = result.status == ProbeStatus::Available;
    const std::lock_guard lock(mutex_);
    if (loading_) {
        pending_.push_back({result.hostname, result.scannedAt, available, sequence});
    } else if (state_) {
        state_->add(result.hostname, hourOf(result.scannedAt), 1, available ? 1 : 0);
    }
}

void UptimeCounters::advance(std::int64_t now) {
    const std::lock_guard lock(mutex_);
    if (state_) {
        state_->advance(now);
    }
}

bool UptimeCounters::loaded() const {
    const std::lock_guard lock(mutex_);
    return state_ != nullptr;
}

std::int64_t UptimeCounters::window() const {
    const std::lock_guard lock(mutex_);
    return state_ ? state_->window() : 0;
}

std::int64_t UptimeCounters::windowStart(std::int64_t window, std::int64_t now) {
    if (window <= 0) {
        return 0;
    }
    // For a 24-hour window and now = 361,800 (half past hour 100), now - window is 275,400, in
    // hour 76, so the start is 273,600 and the window spans 24.5 hours.
    return hourOf(now - windowHours(window) * kSecondsPerHour) * kSecondsPerHour;
}

std::int64_t UptimeCounters::since() const {
    const std::lock_guard lock(mutex_);
    return state_ ? state_->since() : 0;
}

double UptimeCounters::uptime(std::string_view hostname) const {
    const std::lock_guard lock(mutex_);
    return state_ ? state_->uptime(hostname) : -1.0;
}

// Not const, unlike uptime: it moves the window to now first, so expired hours don't count in the
// figures.
std::map<std::string, double> UptimeCounters::figures(std::int64_t now) {
    const std::lock_guard lock(mutex_);
    if (!state_) {
        return {};
    }
    state_->advance(now);
    return state_->figures();
}

std::size_t UptimeCounters::hostCount() const {
    const std::lock_guard lock(mutex_);
    return state_ ? state_->hostCount() : 0;
}

std::size_t UptimeCounters::memoryBytes() const {
    const std::lock_guard lock(mutex_);
    return state_ ? state_->memoryBytes() : 0;
}
