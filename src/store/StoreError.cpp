/*
 * Turns a StoreError into words: SQLite's own text for the log, or a translated sentence for the
 * user whose reason is picked from the result code.
 */
#include "store/StoreError.h"

#include "app/Translator.h"

#include <sqlite3.h>

#include <array>

std::string storeErrorText(int code) {
    return sqlite3_errstr(code);
}

const char* storeErrorReasonKey(const StoreError& error) {
    // The low byte is the primary code, so extended codes share its reason: SQLITE_IOERR_WRITE,
    // 778, masks to 10, SQLITE_IOERR. Code 0 falls to the general reason.
    switch (error.code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return "store.reason_read_only";
    case SQLITE_FULL:
        return "store.reason_full";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "store.reason_damaged";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "store.reason_busy";
    case SQLITE_IOERR:
        return "store.reason_io";
    default:
        return "store.reason_other";
    }
}

std::string describeStoreError(const StoreError& error, std::string_view key) {
    const Translator& translator = Translator::instance();
    const std::string reason = translator.translate(storeErrorReasonKey(error));
    const std::array<FormatArg, 1> args{FormatArg(reason)};
    std::string text = translator.translateFormat(key, args);
    if (!error.message.empty()) {
        text += "\n\n(";
        text += error.message;
        text += ')';
    }
    return text;
}
