/*
 * Searches the embedded files linearly and returns a pointer into their array, not a copy.
 */
#include "resources/EmbeddedFile.h"

#include <algorithm>

const EmbeddedFile* findEmbeddedFile(std::string_view name) {
    const auto files = embeddedFiles();
    const auto it = std::ranges::find_if(files, [name](const EmbeddedFile& f) { return name == f.name; });
    return it == files.end() ? nullptr : &*it;
}
