/*
 * Finds a text in a streamed HTTP response with a state machine that keeps its place between
 * feeds. feed passes the bytes to the step for the current state, and that step takes its share
 * off the front of the view and sets the next state, until the view is empty or the search is
 * settled. Body bytes, plain or cut out of chunks, go through search, which carries a short tail
 * from one call to the next.
 */
#include "probe/BodySearch.h"

#include <algorithm>
#include <cctype>

namespace {

// A chunk's size line holds a few hex digits and perhaps extensions; a
// longer one is not a chunked body this search follows.
constexpr std::size_t kMaxChunkLine = 1024;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Whether the head names chunked transfer coding.
bool isChunked(std::string_view head) {
    const std::string lower = lowered(head);
    std::size_t at = 0;
    // The leading newline ties the name to the start of a line, so "X-Transfer-Encoding:" does not
    // match.
    while ((at = lower.find("\ntransfer-encoding:", at)) != std::string::npos) {
        ++at;
        // The head comes without its blank line, so its last header has no newline: end is then
        // npos and the substr runs to the end of the text.
        const std::size_t end = lower.find('\n', at);
        if (lower.substr(at, end - at).find("chunked") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The size at the start of a chunk's size line; nothing when it has none.
bool chunkSize(std::string_view line, std::uint64_t& size) {
    size = 0;
    std::size_t digits = 0;
    for (const char c : line) {
        const int value =
            std::isxdigit(static_cast<unsigned char>(c)) != 0
                ? (std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0' : (c | 0x20) - 'a' + 10)
                : -1;
        if (value < 0) {
            break;
        }
        // Fifteen hex digits are 60 bits, so size cannot overflow. "1a;x" gives 1 * 16 + 10 = 26
        // and stops at the semicolon.
        if (++digits > 15) {
            return false; // beyond any body this search reads
        }
        size = size * 16 + static_cast<std::uint64_t>(value);
    }
    return digits > 0;
}

} // namespace

BodySearch::BodySearch(std::string text) : text_(std::move(text)) {}

void BodySearch::feed(std::string_view bytes) {
    while (!bytes.empty() && !settled()) {
        switch (state_) {
        case State::Head:
            feedHead(bytes);
            break;
        case State::Plain:
            search(bytes);
            bytes = {};
            break;
        case State::Done:
            return;
        default:
            feedChunked(bytes);
            break;
        }
    }
}

void BodySearch::feedHead(std::string_view& bytes) {
    const std::size_t before = head_.size();
    head_.append(bytes.substr(0, kMaxHead + 4 - std::min(kMaxHead + 4, before)));
    // The blank line may start in what came before.
    const std::size_t from = before < 3 ? 0 : before - 3;
    std::size_t end = head_.find("\r\n\r\n", from);
    std::size_t endLength = 4;
    // npos is the largest value, so a bare blank line wins when it comes first and also when there
    // is no CRLF one.
    if (const std::size_t bare = head_.find("\n\n", from); bare != std::string::npos && bare < end) {
        end = bare;
        endLength = 2;
    }
    if (end == std::string::npos) {
        if (head_.size() > kMaxHead) {
            state_ = State::Done;
        }
        bytes = {};
        return;
    }
    // A blank line wholly inside the earlier bytes would have ended the head then, so bodyStart is
    // greater than before. With 10 bytes kept earlier and a body starting at 14, the first 4 bytes
    // of this feed belong to the head.
    const std::size_t bodyStart = end + endLength;
    // What of this feed follows the head.
    bytes = bytes.substr(bodyStart - before);
    state_ = isChunked(std::string_view(head_).substr(0, end)) ? State::ChunkSize : State::Plain;
    head_.clear();
    head_.shrink_to_fit();
}

void BodySearch::feedChunked(std::string_view& bytes) {
    switch (state_) {
    case State::ChunkSize:
    case State::ChunkEnd: {
        const std::size_t lineEnd = bytes.find('\n');
        line_.append(bytes.substr(0, lineEnd));
        bytes = lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);
        if (line_.size() > kMaxChunkLine) {
            state_ = State::Done;
            return;
        }
        if (lineEnd == std::string_view::npos) {
            return;
        }
        if (state_ == State::ChunkEnd) {
            state_ = State::ChunkSize; // the line end after a chunk's data
        } else if (!chunkSize(line_, chunkLeft_) || chunkLeft_ == 0) {
            state_ = State::Done; // the last chunk, or no size to follow
        } else {
            state_ = State::ChunkData;
        }
        line_.clear();
        return;
    }
    case State::ChunkData: {
        // The minimum is taken in 64 bits, before the cast, so a huge chunk size is not cut down
        // where size_t is narrower.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, bytes.size()));
        search(bytes.substr(0, take));
        bytes = bytes.substr(take);
        chunkLeft_ -= take;
        // search may have set Done at the body limit, and that must not be overwritten.
        if (chunkLeft_ == 0 && state_ == State::ChunkData) {
            state_ = State::ChunkEnd;
        }
        return;
    }
    default:
        bytes = {};
        return;
    }
}

void BodySearch::search(std::string_view data) {
    data = data.substr(0, kMaxBody - std::min(kMaxBody, bodySeen_));
    bodySeen_ += data.size();
    std::string window = tail_;
    window.append(data);
    if (window.find(text_) != std::string::npos) {
        found_ = true;
        return;
    }
    // One byte less than the text is the longest tail that can begin a match without holding a
    // whole one. For "ready", a first piece "rea" is kept whole, and "dy" then completes it.
    const std::size_t keep = std::min(window.size(), text_.size() - 1);
    tail_ = window.substr(window.size() - keep);
    if (bodySeen_ >= kMaxBody) {
        state_ = State::Done;
    }
}
