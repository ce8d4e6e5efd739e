/*
 * Walks an XML text once from front to back and tells a handler about each element that starts or
 * ends. After a check of the line lengths, run() sends whatever begins with '<' to readMarkup()
 * and the stretches between to readText(), and both move the shared position pos_ forward. The
 * stack open_ holds the names of the elements still open; it proves the nesting and tells whether
 * the position is inside the root. The handler is called during the walk, so it may have received
 * elements before a later error throws.
 */
#include "model/SafeXmlReader.h"

#include "model/ImportError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace {

// Bytes from 0x80 up are accepted whole, so UTF-8 names pass without being decoded. The cast
// matters because isalnum is undefined for negative values.
bool isNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Writes a code point as one to four bytes: 0xE9 becomes C3 A9. The caller has already refused
// surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// A missing attribute and one with an empty value look the same to the caller.
std::string SafeXmlReader::Element::attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

void SafeXmlReader::read(std::string_view text, Handler& handler) {
    SafeXmlReader reader(text, handler);
    reader.run();
}

void SafeXmlReader::fail(const std::string& reason) const {
    throw ImportError(line_, reason);
}

// Keeps line_ in step by counting the newlines passed. Text that may hold a newline must be
// crossed with this; a bare ++pos_ is right only over characters known not to be one.
void SafeXmlReader::advance(std::size_t count) {
    const std::size_t end = std::min(pos_ + count, text_.size());
    line_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                                 text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    pos_ = end;
}

// Runs before parsing, so it counts lines itself and leaves pos_ and line_ alone. Setting start to
// one past the end of the text is what ends the loop on the last line.
void SafeXmlReader::checkLineLengths() const {
    std::size_t line = 1;
    std::size_t start = 0;
    while (start <= text_.size()) {
        std::size_t end = text_.find('\n', start);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        if (end - start > kMaxImportLineBytes) {
            throw ImportError(line,
                              "the line is longer than " + std::to_string(kMaxImportLineBytes) + " bytes.");
        }
        start = end + 1;
        ++line;
    }
}

void SafeXmlReader::run() {
    checkLineLengths();
    // Left in place, the byte order mark would be refused as text outside the root element.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
        pos_ = 3;
    }
    // Each round consumes at least one character or throws, so the loop ends.
    while (pos_ < text_.size()) {
        if (text_[pos_] == '<') {
            readMarkup();
        } else {
            readText();
        }
    }
    if (!open_.empty()) {
        fail("the element <" + open_.back() + "> is not closed at the end of the file.");
    }
    if (!rootSeen_) {
        fail("the file holds no XML element.");
    }
}

// The search runs before the move, so the error names the line where the unclosed construct
// begins.
void SafeXmlReader::skipPast(std::string_view marker, const char* what) {
    const std::size_t end = text_.find(marker, pos_);
    if (end == std::string_view::npos) {
        fail(std::string(what) + " is not closed.");
    }
    advance(end + marker.size() - pos_);
}

void SafeXmlReader::readMarkup() {
    const std::string_view rest = text_.substr(pos_);
    // The order matters: comments, CDATA and document types also begin with "<!", so they must be
    // tried before the branch that refuses every other declaration.
    if (rest.substr(0, 2) == "<?") {
        skipPast("?>", "a processing instruction");
    } else if (rest.substr(0, 4) == "<!--") {
        skipPast("-->", "a comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
        if (open_.empty()) {
            fail("character data outside the root element.");
        }
        // The content is skipped without decoding, so a '<' or '&' in it is no error.
        skipPast("]]>", "a CDATA section");
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
        const std::size_t close = rest.find('>');
        const std::size_t subset = rest.find('[');
        // A '[' before the first '>' opens a list of declarations. In "<!DOCTYPE nmaprun>" a '['
        // further on in the report comes after the '>' and does no harm.
        if (subset != std::string_view::npos && (close == std::string_view::npos || subset < close)) {
            fail("a document type with declarations is refused (entities are not expanded).");
        }
        if (rootSeen_) {
            fail("a document type after the root element.");
        }
        skipPast(">", "the document type");
    } else if (rest.substr(0, 2) == "<!") {
        fail("a declaration (\"<!\") other than a comment, CDATA or a plain document type.");
    } else if (rest.substr(0, 2) == "</") {
        readEndTag();
    } else {
        readStartTag();
    }
}

std::string SafeXmlReader::readName() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) {
        ++pos_;
    }
    // No characters at all also counts as malformed, which catches a stray '<' followed by a
    // space.
    if (pos_ == start || std::isdigit(static_cast<unsigned char>(text_[start])) != 0 || text_[start] == '-' ||
        text_[start] == '.') {
        fail("a malformed element or attribute name.");
    }
    return std::string(text_.substr(start, pos_ - start));
}

void SafeXmlReader::readStartTag() {
    // A root seen and nothing open means that the root has already closed.
    if (rootSeen_ && open_.empty()) {
        fail("a second root element.");
    }
    Element element;
    // Taken at the '<', so a tag spread over several lines is reported by its first.
    element.line = line_;
    ++pos_;
    element.name = readName();
    while (true) {
        // Compared below to see whether any space was skipped: a="1"b="2" is refused.
        const std::size_t before = pos_;
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            advance(1);
        }
        if (pos_ >= text_.size()) {
            fail("the tag <" + element.name + "> is not closed.");
        }
        const char c = text_[pos_];
        if (c == '>' || (c == '/' && text_.substr(pos_, 2) == "/>")) {
            const bool empty = c == '/';
            advance(empty ? 2 : 1);
            // open_ holds only the ancestors here, so 64 levels pass and the 65th fails, even if
            // it is an empty element.
            if (open_.size() >= kMaxDepth) {
                fail("elements are nested deeper than " + std::to_string(kMaxDepth) + ".");
            }
            rootSeen_ = true;
            handler_.start(element);
            // An element such as <a/> gets its end at once and never goes on the stack, so the
            // handler sees matching pairs either way.
            if (empty) {
                handler_.end(element.name);
            } else {
                open_.push_back(element.name);
            }
            return;
        }
        if (pos_ == before) {
            fail("attributes of <" + element.name + "> are not separated by spaces.");
        }
        std::string key = readName();
        if (pos_ >= text_.size() || text_[pos_] != '=') {
            fail("the attribute " + key + " has no value.");
        }
        ++pos_;
        // At the end of the text this is '\0', which fails the quote test instead of reading past
        // the end.
        const char quote = pos_ < text_.size() ? text_[pos_] : '\0';
        if (quote != '"' && quote != '\'') {
            fail("the value of " + key + " is not quoted.");
        }
        // Only the same kind of quote closes the value, so the other kind may stand inside it.
        const std::size_t close = text_.find(quote, pos_ + 1);
        if (close == std::string_view::npos) {
            fail("the value of " + key + " is not closed.");
        }
        const std::string_view raw = text_.substr(pos_ + 1, close - pos_ - 1);
        if (raw.find('<') != std::string_view::npos) {
            fail("the value of " + key + " holds a '<'.");
        }
        // Decoded before advancing, so a bad reference is reported on the line where the value
        // starts.
        std::string value = decode(raw);
        advance(close + 1 - pos_);
        // Tested before adding: the 64th attribute is taken and the 65th refused. This also bounds
        // the search for duplicates below.
        if (element.attributes.size() >= kMaxAttributes) {
            fail("<" + element.name + "> has more than " + std::to_string(kMaxAttributes) + " attributes.");
        }
        for (const auto& attribute : element.attributes) {
            if (attribute.first == key) {
                fail("the attribute " + key + " is given twice.");
            }
        }
        element.attributes.emplace_back(std::move(key), std::move(value));
    }
}

void SafeXmlReader::readEndTag() {
    pos_ += 2;
    const std::string name = readName();
    while (pos_ < text_.size() && isSpace(text_[pos_])) {
        advance(1);
    }
    if (pos_ >= text_.size() || text_[pos_] != '>') {
        fail("the end tag </" + name + "> is not closed.");
    }
    ++pos_;
    // Only the innermost open element may close, so <a><b></a> fails here.
    if (open_.empty() || open_.back() != name) {
        fail("the end tag </" + name + "> closes no open element.");
    }
    open_.pop_back();
    handler_.end(name);
}

void SafeXmlReader::readText() {
    std::size_t end = text_.find('<', pos_);
    if (end == std::string_view::npos) {
        end = text_.size();
    }
    const std::string_view raw = text_.substr(pos_, end - pos_);
    // Blanks are allowed around the root, for instance the newline at the end of the file.
    if (open_.empty() && raw.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        fail("text outside the root element.");
    }
    decode(raw); // checks the references; text itself is not used
    advance(end - pos_);
}

std::string SafeXmlReader::decode(std::string_view raw) const {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        // At most 11 characters may stand between '&' and ';', so a lone '&' is not paired with a
        // semicolon far away.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            fail("a '&' that starts no reference.");
        }
        const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The digits must fill the reference, so "&#12z;" fails, as does "&#x;" with none. A
            // number too large for 32 bits comes back as an error from from_chars.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                fail("the character reference &" + std::string(ref) + "; names no character.");
            }
            appendUtf8(out, code);
        } else {
            fail("the entity &" + std::string(ref) + "; is not one of XML's own (no entity is expanded).");
        }
        // Continues after the semicolon and never rereads the output, so "&amp;lt;" yields the
        // text "&lt;" and not '<'.
        i = semicolon;
    }
    return out;
}
