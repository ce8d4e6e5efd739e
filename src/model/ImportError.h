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
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// The longest line any host list reader takes; a longer one is refused
// before it is read on, so a file of one huge line costs no more memory than
// the file itself.
inline constexpr std::size_t kMaxImportLineBytes = std::size_t{64} * 1024;
