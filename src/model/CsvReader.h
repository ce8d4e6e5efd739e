#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reads comma-separated values as RFC 4180 defines them: fields separated by
// commas, records by CRLF or LF, a field in double quotes may hold commas,
// line breaks and doubled quotes. A UTF-8 byte order mark at the start is
// skipped, blank lines are skipped. Throws ImportError naming the line of a
// quote left open, of text after a closing quote, or of a record longer than
// kMaxImportLineBytes.
class CsvReader {
public:
    struct Record {
        std::size_t line = 0; // where the record starts, from 1
        std::vector<std::string> fields;
    };

    static std::vector<Record> read(std::string_view text);

    // One field as the writer puts it: quoted when it holds a comma, a quote,
    // a line break or leading or trailing spaces.
    static std::string quoted(std::string_view field);
};
