/*
 * Renders the application picture and the tool pictures at several sizes, and checks the embedded
 * SVG sources they are kept with. Rendered pictures are judged by size and by coverage, the share
 * of pixels with some opacity, which catches a blank or wholly filled result without comparing
 * exact pixels. The embedded files are checked as raw bytes and through lookup by name.
 */
#include "resources/Artwork.h"
#include "resources/EmbeddedFile.h"

#include <gtest/gtest.h>
#include <wx/image.h>

namespace {

// Share of the image's pixels that are drawn (not fully transparent).
double coverage(const wxImage& image) {
    // Without an alpha channel every pixel counts as drawn, which would fail the tools' upper
    // bound below 1.0.
    if (!image.HasAlpha()) {
        return 1.0;
    }
    const int pixels = image.GetWidth() * image.GetHeight();
    int drawn = 0;
    for (int i = 0; i < pixels; ++i) {
        drawn += image.GetAlpha()[i] > 0 ? 1 : 0;
    }
    return static_cast<double>(drawn) / pixels;
}

TEST(ArtworkTest, EveryPictureRendersAtEverySizeAsked) {
    const ToolImage tools[] = {ToolImage::AddHost,     ToolImage::EditHost, ToolImage::DeleteHost,
                               ToolImage::ServiceList, ToolImage::Start,    ToolImage::Stop,
                               ToolImage::ScanNow};
    for (const int side : {16, 24, 32, 64, 128}) {
        SCOPED_TRACE(side);
        const wxSize size(side, side);
        const wxImage app = applicationImage().GetBitmap(size).ConvertToImage();
        ASSERT_TRUE(app.IsOk());
        EXPECT_EQ(app.GetSize(), size);
        // The tile fills most of its square.
        EXPECT_GT(coverage(app), 0.8);
        for (const ToolImage tool : tools) {
            SCOPED_TRACE(toolImageFileName(tool));
            const wxImage image = toolImage(tool).GetBitmap(size).ConvertToImage();
            ASSERT_TRUE(image.IsOk());
            EXPECT_EQ(image.GetSize(), size);
            EXPECT_GT(coverage(image), 0.3);
            EXPECT_LT(coverage(image), 1.0); // a glyph on a transparent ground
        }
    }
}

TEST(ArtworkTest, DefaultSizesAreTheWindowIconAndTheToolSize) {
    EXPECT_EQ(applicationImage().GetDefaultSize(), wxSize(128, 128));
    EXPECT_EQ(toolImage(ToolImage::Start).GetDefaultSize(), wxSize(32, 32));
}

TEST(ArtworkTest, EmbeddedSourcesAreWholeSvgDocuments) {
    ASSERT_FALSE(embeddedFiles().empty());
    for (const EmbeddedFile& file : embeddedFiles()) {
        SCOPED_TRACE(file.name);
        const std::string_view text(reinterpret_cast<const char*>(file.data), file.size);
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(text.rfind("<svg", 0), 0u);
        EXPECT_NE(text.find("</svg>"), std::string_view::npos);
        // Each file needs a zero byte just past its counted size, so that its data can also be
        // read as a C string.
        EXPECT_EQ(file.data[file.size], 0);
    }
    EXPECT_NE(findEmbeddedFile("vornelstead.svg"), nullptr);
    EXPECT_EQ(findEmbeddedFile("missing.svg"), nullptr);
}

} // namespace
