#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// A file of resources/ carried inside the program (see cmake/EmbedFiles.cmake).
struct EmbeddedFile {
    const char* name;          // file name without folder, e.g. "vornelstead.svg"
    const unsigned char* data; // the bytes, followed by a zero byte
    std::size_t size;          // without the trailing zero
};

// Every embedded file, in the order the build listed them.
std::span<const EmbeddedFile> embeddedFiles();

// The embedded file called `name`, or nullptr.
const EmbeddedFile* findEmbeddedFile(std::string_view name);
