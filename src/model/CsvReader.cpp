/*
 * One pass over the text, byte by byte, builds the records, and a separate helper prepares a
 * single field for output. Bytes gather in the current field; a comma moves that field into the
 * record, and a line feed or the end of the text moves the record into the result. Three flags
 * carry the state between bytes: inside quotes, past a closing quote, nothing seen yet.
 */
#include "model/CsvReader.h"

#include "model/ImportError.h"

std::vector<CsvReader::Record> CsvReader::read(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<Record> records;
    Record record;
    std::string field;
    std::size_t line = 1;
    std::size_t recordStart = 0; // offset of the record in `text`, for its length bound
    std::size_t quoteLine = 0;
    bool inQuotes = false;
    bool quotedField = false; // the field began with a quote that has closed
    bool blank = true;        // nothing of the record seen yet
    record.line = 1;

    // A line holding only "" is kept as one empty field, since its quote clears `blank`. The line
    // feed branch raises `line` before calling, because the next record takes its number from it.
    const auto endRecord = [&](std::size_t next) {
        if (!blank) {
            record.fields.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record = Record{};
        record.line = line;
        field.clear();
        quotedField = false;
        blank = true;
        recordStart = next;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Counted from the start of the record, not of the line, so an open quote that swallows
        // the following lines is stopped too.
        if (i - recordStart > kMaxImportLineBytes) {
            throw ImportError(record.line,
                              "the record is longer than " + std::to_string(kMaxImportLineBytes) + " bytes.");
        }
        if (inQuotes) {
            if (c == '"') {
                // "a""b" yields a"b: the second quote of the pair is skipped here, or it would be
                // taken for the closing one.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                    quotedField = true;
                }
            } else {
                if (c == '\n') {
                    ++line;
                }
                field += c;
            }
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // the LF ends the record
        }
        if (c == '\n') {
            ++line;
            endRecord(i + 1);
            continue;
        }
        if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            quotedField = false;
            blank = false;
            continue;
        }
        // Only a comma or a line end may follow a closing quote; even a space is refused.
        if (quotedField) {
            throw ImportError(line, "text follows the closing quote of a field.");
        }
        if (c == '"') {
            if (!field.empty()) {
                throw ImportError(line,
                                  "a quote inside an unquoted field (quote the whole field and double it).");
            }
            inQuotes = true;
            quoteLine = line;
            blank = false;
            continue;
        }
        field += c;
        blank = false;
    }
    if (inQuotes) {
        throw ImportError(quoteLine, "a quoted field is not closed.");
    }
    // Keeps a last record that has no line feed; after a final line feed `blank` is true and
    // nothing is added.
    endRecord(text.size());
    return records;
}

std::string CsvReader::quoted(std::string_view field) {
    const bool needsQuotes = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                             (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!needsQuotes) {
        return std::string(field);
    }
    std::string out = "\"";
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}
