#pragma once

#include <stdexcept>
#include <string>

// A record of a file that cannot be taken, as one English sentence naming
// where and why: `record` is the record ("Host 3 (\"web1\")"), `part` the
// part of it ("service 2 (\"Web\")", or empty) and `problem` the end of the
// sentence ("port 70000 is outside 1 to 65535."). Readers of nested records
// rethrow an inner one with their own record and part, so the message names
// the host, the service and the field together.
class RecordError : public std::runtime_error {
public:
    RecordError(std::string record, std::string part, std::string problem)
        : std::runtime_error(compose(record, part, problem)), record_(std::move(record)),
          part_(std::move(part)), problem_(std::move(problem)) {}

    const std::string& record() const { return record_; }
    const std::string& part() const { return part_; }
    const std::string& problem() const { return problem_; }

private:
    static std::string compose(const std::string& record, const std::string& part,
                               const std::string& problem) {
        std::string text = record;
        if (!part.empty()) {
            text += ", " + part;
        }
        return text + ": " + problem;
    }

    std::string record_;
    std::string part_;
    std::string problem_;
};
