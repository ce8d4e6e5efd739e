/*
 * Turns a picture name into a bitmap bundle that scales. A ToolImage becomes a file name, the name
 * is looked up among the embedded files, and the SVG text found there goes to wxWidgets. A name
 * without an embedded file gives an empty bundle, not an error.
 */
#include "resources/Artwork.h"

#include "resources/EmbeddedFile.h"

namespace {

wxBitmapBundle bundleFromFile(const char* name, const wxSize& defaultSize) {
    // FromSVG gets no length below, so it relies on the zero byte that follows the data.
    const EmbeddedFile* file = findEmbeddedFile(name);
    if (!file) {
        return {};
    }
    // The const overload copies the text: nanosvg writes into what it parses.
    return wxBitmapBundle::FromSVG(reinterpret_cast<const char*>(file->data), defaultSize);
}

} // namespace

wxBitmapBundle applicationImage(const wxSize& defaultSize) {
    return bundleFromFile("vornelstead.svg", defaultSize);
}

const char* toolImageFileName(ToolImage kind) {
    switch (kind) {
    case ToolImage::AddHost:
        return "tool-add-host.svg";
    case ToolImage::EditHost:
        return "tool-edit-host.svg";
    case ToolImage::DeleteHost:
        return "tool-delete-host.svg";
    case ToolImage::ServiceList:
        return "tool-service-list.svg";
    case ToolImage::Start:
        return "tool-start.svg";
    case ToolImage::Stop:
        return "tool-stop.svg";
    case ToolImage::ScanNow:
        return "tool-scan-now.svg";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

wxBitmapBundle toolImage(ToolImage kind, const wxSize& defaultSize) {
    return bundleFromFile(toolImageFileName(kind), defaultSize);
}
