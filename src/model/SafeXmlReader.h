#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small XML reader for files from outside (scan reports), safe by
// construction: it reads elements and their attributes and skips text,
// comments, CDATA and processing instructions. It never loads anything and
// refuses what makes XML readers unsafe: a document type with declarations
// (so no external entities and no entity expansion), any entity but the five
// predefined ones and character references, lines longer than
// kMaxImportLineBytes, elements nested deeper than kMaxDepth or with more
// than kMaxAttributes attributes. Every refusal is an ImportError naming the
// line.
class SafeXmlReader {
public:
    static constexpr std::size_t kMaxDepth = 64;
    static constexpr std::size_t kMaxAttributes = 64;

    struct Element {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes; // values decoded
        std::size_t line = 0;

        // The attribute's value, or empty when the element has none of that name.
        std::string attribute(std::string_view key) const;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void start(const Element& element) = 0;
        virtual void end(const std::string& name) = 0;
    };

    static void read(std::string_view text, Handler& handler);

private:
    SafeXmlReader(std::string_view text, Handler& handler) : text_(text), handler_(handler) {}
    void run();
    void checkLineLengths() const;
    [[noreturn]] void fail(const std::string& reason) const;
    void skipPast(std::string_view marker, const char* what);
    void readMarkup();
    void readStartTag();
    void readEndTag();
    void readText();
    std::string readName();
    std::string decode(std::string_view raw) const;
    void advance(std::size_t count);

    std::string_view text_;
    Handler& handler_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::vector<std::string> open_;
    bool rootSeen_ = false;
};
