/*
 * Keeps the results of one UTC day counted by hour and packs them into a compact blob: for each
 * hour in turn its total, then its available count, as variable-length integers. SQL statements
 * build such blobs through two functions registered on a connection: hours_add puts one result
 * into a stored blob, and hours_of folds many rows into a new one. Both count through
 * HourCounts::add and write through toBlob. Readers decode with fromBlob and check matches before
 * using the hourly sums.
 */
#include "store/HourCounts.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;

// Writes seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02, and a count below 128 takes one byte.
void putCount(std::string& out, std::uint64_t value) {
    while (value >= 0x80U) {
        out.push_back(static_cast<char>((value & 0x7FU) | 0x80U));
        value >>= 7U;
    }
    out.push_back(static_cast<char>(value));
}

// Reads one count at `at` and moves past it; false when the blob ends inside
// it or it does not fit in 64 bits.
bool getCount(std::string_view in, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        // Widened before the shift, since later bytes shift by more than 31 bits.
        value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
        if ((byte & 0x80U) == 0) {
            return true;
        }
    }
    return false;
}

// A fromHour of kHours sums nothing; splitHour passes that for a start late in the day's last
// hour.
std::int64_t sumFrom(const std::array<std::uint64_t, HourCounts::kHours>& counts, int fromHour) {
    std::int64_t sum = 0;
    for (int h = std::max(fromHour, 0); h < HourCounts::kHours; ++h) {
        sum += static_cast<std::int64_t>(counts[static_cast<std::size_t>(h)]);
    }
    return sum;
}

// The blob is fetched before its size, as SQLite advises, and the view borrows SQLite's memory. A
// zero-length blob comes back as a null pointer.
std::string_view blobArgument(sqlite3_value* value) {
    const void* data = sqlite3_value_blob(value);
    const int bytes = sqlite3_value_bytes(value);
    return data == nullptr
               ? std::string_view{}
               : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
}

void resultBlob(sqlite3_context* context, const std::string& blob) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the string dies soon after this call.
    sqlite3_result_blob(context, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

// hours_add(hours, scanned_at, available)
void hoursAdd(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    HourCounts counts;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        counts = HourCounts::fromBlob(blobArgument(argv[0]));
        // An undecodable blob is handed back unchanged rather than restarted from zero, so the day
        // still fails matches and is read from the raw rows.
        if (!counts.usable()) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
    }
    counts.add(sqlite3_value_int64(argv[1]), sqlite3_value_int(argv[2]) != 0);
    resultBlob(context, counts.toBlob());
}

// hours_of(scanned_at, available): the counts live in the aggregate
// context's slot, made on the first row and destroyed in the final call
// (which SQLite makes also when the statement stops early).
struct AggregateSlot {
    HourCounts* counts;
};

// SQLite zeroes the slot when it is first allocated, so null counts mark the first row. Size 0
// allocates nothing and yields null if no step ran.
AggregateSlot* aggregateSlot(sqlite3_context* context, bool create) {
    return static_cast<AggregateSlot*>(
        sqlite3_aggregate_context(context, create ? sizeof(AggregateSlot) : 0));
}

void hoursOfStep(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    AggregateSlot* slot = aggregateSlot(context, true);
    if (slot == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (slot->counts == nullptr) {
        slot->counts = new (std::nothrow) HourCounts; // owned by the slot until hoursOfFinal
        if (slot->counts == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    slot->counts->add(sqlite3_value_int64(argv[0]), sqlite3_value_int(argv[1]) != 0);
}

void hoursOfFinal(sqlite3_context* context) {
    AggregateSlot* slot = aggregateSlot(context, false);
    if (slot == nullptr || slot->counts == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    // Owned here so that the counts are freed however this call ends.
    const std::unique_ptr<HourCounts> counts(slot->counts);
    slot->counts = nullptr;
    resultBlob(context, counts->toBlob());
}

} // namespace

HourCounts HourCounts::fromBlob(std::string_view blob) {
    HourCounts counts;
    std::size_t at = 0;
    for (std::size_t h = 0; h < kHours && counts.usable_; ++h) {
        counts.usable_ = getCount(blob, at, counts.total_[h]) && getCount(blob, at, counts.available_[h]);
    }
    // Leftover bytes make the blob unusable too.
    counts.usable_ = counts.usable_ && at == blob.size();
    return counts;
}

std::string HourCounts::toBlob() const {
    std::string blob;
    blob.reserve(std::size_t{2} * kHours);
    for (std::size_t h = 0; h < kHours; ++h) {
        putCount(blob, total_[h]);
        putCount(blob, available_[h]);
    }
    return blob;
}

// Only the hour is taken from the time, so the caller must pass results of a single day.
bool HourCounts::add(std::int64_t scannedAt, bool available) {
    if (scannedAt < 0) {
        return false;
    }
    const auto h = static_cast<std::size_t>(hourOfDay(scannedAt));
    ++total_[h];
    if (available) {
        ++available_[h];
    }
    return true;
}

std::int64_t HourCounts::totalFrom(int fromHour) const {
    return sumFrom(total_, fromHour);
}

std::int64_t HourCounts::availableFrom(int fromHour) const {
    return sumFrom(available_, fromHour);
}

// Catches counts begun partway through a day: hours summing to 6 against a roll-up total of 10 are
// refused.
bool HourCounts::matches(std::int64_t total, std::int64_t available) const {
    return usable_ && totalFrom(0) == total && availableFrom(0) == available;
}

int hourOfDay(std::int64_t time) {
    // The second modulo keeps times before 1970 in range: -1 becomes 86399, hour 23.
    const std::int64_t second = ((time % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    return static_cast<int>(second / kSecondsPerHour);
}

bool registerHourCountFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(db, "hours_add", 3, flags, nullptr, hoursAdd, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "hours_of", 2, flags, nullptr, nullptr, hoursOfStep, hoursOfFinal,
                                      nullptr) == SQLITE_OK;
}
