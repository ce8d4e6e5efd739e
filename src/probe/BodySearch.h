#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Looks for a text in the first kMaxBody bytes of the body of an HTTP
// response, fed as it arrives: past the head, and through the chunks of a
// chunked body, so that a text split across reads or chunks is still found.
// It keeps only the head (bounded) and the last bytes of the body that a
// match may still start in, never the body itself.
class BodySearch {
public:
    static constexpr std::size_t kMaxBody = std::size_t{64} * 1024;
    static constexpr std::size_t kMaxHead = std::size_t{64} * 1024;

    // `text` must not be empty.
    explicit BodySearch(std::string text);

    void feed(std::string_view bytes);
    bool found() const { return found_; }
    // Found, or nothing more will be searched: the body or its first
    // kMaxBody bytes ended, or the response is not one to search.
    bool settled() const { return found_ || state_ == State::Done; }

private:
    enum class State { Head, Plain, ChunkSize, ChunkData, ChunkEnd, Done };

    void feedHead(std::string_view& bytes);
    void feedChunked(std::string_view& bytes);
    void search(std::string_view data);

    const std::string text_;
    State state_ = State::Head;
    std::string head_; // until the blank line
    std::string line_; // a chunk's size line as far as it came
    std::uint64_t chunkLeft_ = 0;
    std::string tail_; // the body's last bytes a match may start in
    std::size_t bodySeen_ = 0;
    bool found_ = false;
};
