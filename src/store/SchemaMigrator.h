#pragma once

#include <string>
#include <string_view>

class StoreConnection;

// The store's schema and its migration: the tables of a new file, the
// columns, indexes and tables added since (and the indexes dropped), and the
// derived tables filled in from the raw history where an older file lacks
// them. Each operation holds the connection's lock and does nothing on a
// closed connection.
class SchemaMigrator {
public:
    explicit SchemaMigrator(StoreConnection& connection);

    // Creates the tables a new file starts with. False when closed or when a
    // table could not be created.
    bool initializeSchema();
    // Applies the schema, the column additions of older databases, the
    // migration steps and the backfill of the derived tables. False only
    // when the database is not open or the schema failed.
    bool migrate();
    // Fills latest_scan_results and scan_daily from scan_results when they
    // are empty and the history is not. Always true.
    bool backfillAggregates();
    // SQLite's quick integrity check: "ok" for a sound file, else its first
    // finding; empty when it could not run.
    std::string quickCheck();

private:
    // Accepts only "latest_scan_results", "scan_results" and "scan_daily";
    // false for any other name.
    bool tableIsEmpty(std::string_view table);
    // The migration steps that add the indexes and tables newer than the
    // first schema and drop the indexes no query reads any more, on new and
    // old databases alike.
    void addMicrosecondColumns();
    void applySchemaSteps();
    // Fills the hour counts of the recent days' roll-ups from the raw rows,
    // once, when the file gains them.
    void backfillHours();

    StoreConnection& connection_;
};
