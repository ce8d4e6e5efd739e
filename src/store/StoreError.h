#pragma once

#include <string>
#include <string_view>

// Why the store refused a write: SQLite's primary result code and its English
// message, as they were when the write failed (a rollback afterwards would
// otherwise overwrite them). A code of 0 means no write has failed yet.
struct StoreError {
    int code = 0;
    std::string message;

    bool operator==(const StoreError&) const = default;
};

// SQLite's English words for a result code ("attempt to write a readonly database"), for the log.
std::string storeErrorText(int code);

// The translation key of the reason a user reads: a read-only file or folder,
// a full disk, a damaged file, a file another program holds locked, or an
// input/output error; anything else gets the general reason.
const char* storeErrorReasonKey(const StoreError& error);

// The text of `key` ("The change was not saved: %s" by default) with the
// reason in the user's language, and SQLite's own message below it.
std::string describeStoreError(const StoreError& error, std::string_view key = "store.write_failed");
