#pragma once

#include "app/FileDescriptor.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Follows a log file like a tail: the end of the file first, then every
// complete line appended to it. Not thread-safe: one thread uses it.
//
// The file may change under the reader: emptied (by the log window's Clear or
// by someone else), or deleted and made again by the logger under the same
// name. A file shorter than the read position is read again from its start;
// a new file under the name (another inode) is opened and read from its
// start. A last line without its line feed is held back until it is
// complete, so a line the logger is still writing never shows up in pieces.
class LogFileReader {
public:
    // What the first read of the file found.
    struct Tail {
        std::vector<std::string> lines; // the newest complete lines, without line feeds
        bool truncated = false;         // earlier lines were left out
    };

    explicit LogFileReader(std::string path, std::size_t maxInitialLines = 200);
    ~LogFileReader();
    LogFileReader(const LogFileReader&) = delete;
    LogFileReader& operator=(const LogFileReader&) = delete;

    // Opens the file and reads its newest `maxInitialLines` complete lines,
    // reading backwards from the end (a large log is not read whole). A file
    // that does not exist yet gives nothing; `poll` keeps trying to open it.
    Tail readTail();

    // The complete lines appended since the last read, without line feeds.
    // Opens the file when it was missing, and follows truncation and
    // replacement as described above. A read error ends the pass quietly.
    std::vector<std::string> poll();

    // Forgets the position: the next poll reads the file from its start.
    void rewind();

    bool isOpen() const { return fd_.valid(); }
    // Bytes of the file consumed so far (lines returned plus a held-back part).
    std::uint64_t position() const { return position_; }

private:
    bool open();
    void close();
    // True when the file at the path is no longer the one that is open.
    bool replaced() const;
    // Reads from the position to the end of the open file.
    void readAvailable(std::vector<std::string>& lines);
    void splitInto(std::vector<std::string>& lines, const char* data, std::size_t size);

    std::string path_;
    std::size_t maxInitialLines_;
    FileDescriptor fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t position_ = 0;
    std::string partial_; // a last line still waiting for its line feed
};
