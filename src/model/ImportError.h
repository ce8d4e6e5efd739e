#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A host list file that cannot be read: the line it stopped at (from 1; 0
// for the file as a whole) and a complete English message that names the
// line and the reason.
class ImportError : public std::runtime_error {
public:
    ImportError(std::size_t line, const std::string& reason)
        : std::runtime_error(line == 0 ? reason : "Line " + std::to_string(line) + ": " + reason),
          line_(line) {}
    // The same for the host of that line, named as a message may show it:
    // "Line 4, host \"web1\": the description holds a control character (U+0007).".
    ImportError(std::size_t line, const std::string& host, const std::string& reason)
        : std::runtime_error("Line " + std::to_string(line) + ", host \"" + host + "\": " + reason),
          line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// The longest line any host list reader takes; a longer one is refused
// before it is read on, so a file of one huge line costs no more memory than
// the file itself.
inline constexpr std::size_t kMaxImportLineBytes = std::size_t{64} * 1024;
