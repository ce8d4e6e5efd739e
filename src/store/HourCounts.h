#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

// A probe's results of one UTC day counted per hour, stored beside that day's
// roll-up. A window that starts inside a day then reads the hours after its
// start from here and at most half an hour of raw rows, instead of up to half
// a day of them.
//
// Stored as a blob of 24 pairs (total, available), each count an unsigned
// LEB128 number: 48 bytes for a day of up to 127 results an hour. A blob is
// trusted only while its sums equal the roll-up's counts: every save adds to
// both in one statement, so a day that was recorded in part before the counts
// existed, or a result with no hour of a day, leaves them short for good and
// the reader falls back to the raw rows.
class HourCounts {
public:
    static constexpr int kHours = 24;

    HourCounts() = default;
    // A stored blob; a malformed one reads as unusable.
    static HourCounts fromBlob(std::string_view blob);
    std::string toBlob() const;

    // False when the blob it was read from was malformed.
    bool usable() const { return usable_; }
    // Counts one result. False, leaving the counts as they are, for a time
    // before 1970 (it has no hour of a UTC day here).
    bool add(std::int64_t scannedAt, bool available);
    // The counts of one hour of the day, 0 to 23.
    std::int64_t total(int hour) const {
        return static_cast<std::int64_t>(total_.at(static_cast<std::size_t>(hour)));
    }
    std::int64_t available(int hour) const {
        return static_cast<std::int64_t>(available_.at(static_cast<std::size_t>(hour)));
    }
    // The sums over the hours [fromHour, 24).
    std::int64_t totalFrom(int fromHour) const;
    std::int64_t availableFrom(int fromHour) const;
    // True when the counts are usable and add up to the roll-up's figures.
    bool matches(std::int64_t total, std::int64_t available) const;

private:
    std::array<std::uint64_t, kHours> total_{};
    std::array<std::uint64_t, kHours> available_{};
    bool usable_ = true;
};

// The hour of its UTC day that a time falls in, 0 to 23.
int hourOfDay(std::int64_t time);

// Makes the hour counts known to SQL on this connection:
//   hours_add(hours, scanned_at, available) the blob with one result added
//     (a NULL blob starts from zero; a malformed one comes back unchanged);
//   hours_of(scanned_at, available), an aggregate, the blob of its rows.
bool registerHourCountFunctions(sqlite3* db);
