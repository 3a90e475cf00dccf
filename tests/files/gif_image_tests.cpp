// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "files/gif_image.h"
#include "files/memory_stream.h"
#include "tests/support/gif_encoder.h"

namespace zendrix {
namespace {

using namespace testing_support;

// A pixel count of 2^40, far above any image built here, so only the test that passes its own
// limit can trip it.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 40;

// Reads `bytes` through a MemoryStream. The returned ImageTable tells whether a colour table was
// found (Read or Missing), while broken input arrives as a thrown FileError, as the tests below
// expect.
ImageTable Decode(const GifBytes& bytes, GifImage& image, std::uint64_t maxPixels = kNoLimit) {
    MemoryStream stream(bytes);
    return ReadGifImage(stream, maxPixels, image);
}

// Turns each encoder colour, three components, into a ColorRef through MakeColorRef, so a whole
// table compares with image.table in one EXPECT_EQ.
std::vector<ColorRef> AsColorRefs(const std::vector<GifColour>& table) {
    std::vector<ColorRef> out;
    for (const GifColour& c : table) out.push_back(MakeColorRef(c[0], c[1], c[2]));
    return out;
}

void ExpectIndices(const GifImage& image, const std::vector<std::uint8_t>& expected) {
    // The size is asserted first, so the loop below never indexes past either vector; the first
    // differing index stops the test and names its position.
    ASSERT_EQ(image.indices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(image.indices[i], expected[i]) << " When i=" << i;
    }
}

// Indices come from NoisyIndices below `colours`, with a global table of that many distinct
// colours. The default code size of 8 suits up to 256 colours, and the small pictures pass 2.
GifPicture Picture(int width, int height, int colours, int minCodeSize = 8) {
    GifPicture p;
    p.width = width;
    p.height = height;
    p.indices = NoisyIndices(width * height, colours);
    p.globalTable = DistinctTable(colours);
    p.minCodeSize = minCodeSize;
    return p;
}

struct GoodCase {
    const char* name;
    GifPicture picture;
};

std::vector<GoodCase> GoodCases() {
    std::vector<GoodCase> cases;
    cases.push_back({"one pixel", Picture(1, 1, 2, 2)});
    cases.push_back({"four colours, two-bit codes", Picture(7, 5, 4, 2)});
    cases.push_back({"256 colours", Picture(64, 40, 256)});
    // Enough codes to fill the 4,096-entry table several times over.
    cases.push_back({"table cleared when full", Picture(300, 200, 256)});
    GifPicture flat = Picture(100, 100, 16);
    // Every pixel gets the same index, so each new code extends the last string by its own first
    // index, the case the name describes.
    flat.indices.assign(flat.indices.size(), 9);
    cases.push_back({"one colour: codes defined by their own use", flat});
    // Nineteen rows reach all four interlace passes, with uneven row counts in each, so any
    // misplaced pass shows up as wrong indices.
    GifPicture interlaced = Picture(5, 19, 8);
    interlaced.interlaced = true;
    cases.push_back({"interlaced", interlaced});
    GifPicture local = Picture(6, 4, 16);
    // Entry 0 of the 32-entry local table is changed so it differs from the global table, letting
    // the comparison at the end of the test tell which table the decoder kept.
    local.localTable = DistinctTable(32);
    local.localTable[0] = {1, 2, 3};
    cases.push_back({"local table wins", local});
    GifPicture noGlobal = Picture(6, 4, 8);
    // The global table is cleared after its copy moves to the local one, so the picture decodes
    // only if the local table is used on its own.
    noGlobal.localTable = noGlobal.globalTable;
    noGlobal.globalTable.clear();
    cases.push_back({"local table only", noGlobal});
    GifPicture extensions = Picture(3, 3, 4);
    extensions.commentBeforeImage = true;
    extensions.transparent = 2;
    cases.push_back({"comment and transparency before the image", extensions});
    return cases;
}

TEST(GifImage, DecodesTheFirstImageToItsStoredIndices) {
    for (const GoodCase& c : GoodCases()) {
        SCOPED_TRACE(c.name);
        GifImage image;
        ASSERT_EQ(Decode(EncodeGif(c.picture), image), ImageTable::Read);
        EXPECT_EQ(image.width, c.picture.width);
        EXPECT_EQ(image.height, c.picture.height);
        ExpectIndices(image, c.picture.indices);
        // The expected table is the local one whenever the picture has one, otherwise the global
        // one.
        const auto& table = c.picture.localTable.empty() ? c.picture.globalTable : c.picture.localTable;
        EXPECT_EQ(image.table, AsColorRefs(table));
        // -1 in transparent stands for no transparent index, as the next test's cases show.
        EXPECT_EQ(image.transparent, c.picture.transparent);
    }
}

// The frame is the screen, grown where the image reaches past it; outside the image, the
// background index.
// Flags 0x01: the index is transparent; 0x0C are the disposal bits, which say nothing of it.
TEST(GifImage, OnlyAGraphicControlExtensionWithItsFlagSetMakesAnIndexTransparent) {
    // Graphic control extension bytes: introducer, label 0xF9, block size 4, flags, delay,
    // transparent index, terminator. `clear` carries index 2 with the flag off, so a decoder that
    // ignored the flag would report 2, not -1.
    const GifBytes setTo3 = {0x21, 0xF9, 4, 0x01, 10, 0, 3, 0};
    const GifBytes clear = {0x21, 0xF9, 4, 0x00, 10, 0, 2, 0};
    const struct {
        const char* name;
        int transparent;  // by the encoder's own extension, first
        std::vector<GifBytes> extensions;
        int expected;
    } cases[] = {
        {"flag set", -1, {setTo3}, 3},
        {"flag clear", -1, {clear}, -1},
        {"flag clear, disposal bits set", -1, {{0x21, 0xF9, 4, 0x0C, 10, 0, 2, 0}}, -1},
        {"comment shaped like one", -1, {{0x21, 0xFE, 4, 0x01, 10, 0, 2, 0}}, -1},
        {"application extension shaped like one", -1, {{0x21, 0xFF, 4, 0x01, 10, 0, 2, 0}}, -1},
        {"plain text extension shaped like one", -1, {{0x21, 0x01, 4, 0x01, 10, 0, 2, 0}}, -1},
        {"set, then cleared by a later one", 2, {clear}, -1},
        {"set by the later one, after a comment", -1, {{0x21, 0xFE, 2, 'h', 'i', 0}, setTo3}, 3},
    };
    // The comment, application and plain text cases repeat the same body under another label, so
    // only the 0xF9 label counts. In "set, then cleared", the encoder's own extension sets 2 and
    // the later `clear` overrides it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifPicture p = Picture(3, 2, 4, 2);
        p.transparent = c.transparent;
        p.extensions = c.extensions;
        GifImage image;
        ASSERT_EQ(Decode(EncodeGif(p), image), ImageTable::Read);
        EXPECT_EQ(image.transparent, c.expected);
        // The extensions must leave the pixel data untouched.
        ExpectIndices(image, p.indices);
    }
}

TEST(GifImage, TheImageSitsAtItsPlaceOnTheScreen) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint8_t> indices;
        int screenWidth, screenHeight, left, top;
        int frameWidth, frameHeight;
        std::vector<std::uint8_t> frame;
    };
    // "inside the screen": a 2 x 2 image at (1, 1) on a 4 x 3 screen gives rows 3 3 3 3 / 3 0 1 3
    // / 3 2 3 3. "past the screen": a 3 x 2 image at left 1 on a 2 x 1 screen widens the frame to
    // 1 + 3 = 4 and deepens it to 2, giving rows 3 0 1 2 / 3 1 0 1.
    const Case cases[] = {
        {"inside the screen", 2, 2, {0, 1, 2, 3}, 4, 3, 1, 1, 4, 3, {3, 3, 3, 3, 3, 0, 1, 3, 3, 2, 3, 3}},
        {"past the screen", 3, 2, {0, 1, 2, 1, 0, 1}, 2, 1, 1, 0, 4, 2, {3, 0, 1, 2, 3, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifPicture p = Picture(c.width, c.height, 4, 2);
        p.indices = c.indices;
        p.screenWidth = c.screenWidth;
        p.screenHeight = c.screenHeight;
        p.left = c.left;
        p.top = c.top;
        p.background = 3;
        GifImage image;
        ASSERT_EQ(Decode(EncodeGif(p), image), ImageTable::Read);
        EXPECT_EQ(image.width, c.frameWidth);
        EXPECT_EQ(image.height, c.frameHeight);
        ExpectIndices(image, c.frame);
    }
}

TEST(GifImage, WithoutAnyColourTableNothingIsDecoded) {
    GifPicture p = Picture(4, 4, 4);
    p.globalTable.clear();
    GifImage image;
    // 99 is a sentinel: Missing must return without touching the image.
    image.width = 99;
    EXPECT_EQ(Decode(EncodeGif(p), image), ImageTable::Missing);
    EXPECT_EQ(image.width, 99);
}

// Codes of one fixed width: enough for a few pixels of a 2-bit image (clear 4, end 5).
GifBytes WithCodes(const GifPicture& p, std::initializer_list<int> codes, int width = 3) {
    // GifHead writes everything before the image data. The codes are then packed at one width, 3
    // bits, which holds every code up to 7 for a 2-bit image.
    GifBytes out = GifHead(p);
    CodePacker packer;
    for (int code : codes) packer.Put(code, width);
    PutImageData(out, packer.Finish());
    return out;
}

TEST(GifImage, BrokenFilesAreRefusedAndLeaveTheImageAlone) {
    GifPicture small = Picture(2, 1, 4, 2);
    const GifBytes good = EncodeGif(small);
    GifPicture empty = small;
    empty.width = 0;
    GifPicture badCodeSize = small;
    badCodeSize.minCodeSize = 9;
    GifPicture noCodeSize = small;
    noCodeSize.minCodeSize = 0;

    struct Broken {
        std::string name;
        GifBytes bytes;
    };
    // The two hand-written headers differ only in their last byte: the GIF trailer 0x3B before any
    // image, or 0x00, which starts no known block.
    std::vector<Broken> cases = {
        {"empty file", {}},
        {"not a GIF", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"no image before the end", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9, 0x3B}},
        {"unknown block", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9, 0x00}},
        {"empty image", EncodeGif(empty)},
        {"code size 9", EncodeGif(badCodeSize)},
        {"code size 0", EncodeGif(noCodeSize)},
        {"end code before the last pixel", WithCodes(small, {4, 1, 5})},
        {"data ends before the last pixel", WithCodes(small, {4, 1})},
        {"first code not yet defined", WithCodes(small, {4, 6, 1, 5})},
        {"code beyond the next one", WithCodes(small, {4, 1, 7, 5})},
    };
    // Prefixes of 1, 4, 7, ... bytes, each stopping at least two bytes short of the file, check
    // that a cut at any point throws rather than yielding a partial image.
    for (std::size_t cut = 1; cut < good.size() - 2; cut += 3) {
        cases.push_back({"cut to " + std::to_string(cut) + " bytes", GifBytes(good.begin(), good.begin() + cut)});
    }
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        GifImage image;
        image.width = 99;
        EXPECT_THROW(Decode(c.bytes, image), FileError);
        // The sentinel shows that a refused file leaves the image as it was.
        EXPECT_EQ(image.width, 99);
    }
}

TEST(GifImage, ACodeDefinedByItsOwnUseIsAccepted) {
    // 3 pixels of index 1: literal 1, then code 6 = "1 1" before 6 was defined by the decoder.
    GifPicture p = Picture(3, 1, 4, 2);
    GifImage image;
    ASSERT_EQ(Decode(WithCodes(p, {4, 1, 6, 5}), image), ImageTable::Read);
    ExpectIndices(image, {1, 1, 1});
}

TEST(GifImage, DataPastTheLastPixelIsIgnored) {
    GifPicture p = Picture(2, 1, 4, 2);
    GifImage image;
    // Only two pixels are needed: 3 and 2 fill them, and the codes 1 and 0 that follow, with no
    // end code at all, must not cause an error.
    ASSERT_EQ(Decode(WithCodes(p, {4, 3, 2, 1, 0}), image), ImageTable::Read);
    ExpectIndices(image, {3, 2});
}

TEST(GifImage, MoreThanTheAllowedPixelsIsRefused) {
    const GifBytes bytes = EncodeGif(Picture(10, 10, 4, 2));
    GifImage image;
    // 10 x 10 is exactly 100 pixels, so the limit is inclusive: 100 reads and 99 throws.
    EXPECT_EQ(Decode(bytes, image, 100), ImageTable::Read);
    EXPECT_THROW(Decode(bytes, image, 99), FileError);
}

TEST(GifImage, AFailingReadIsAFileError) {
    const GifBytes bytes = EncodeGif(Picture(20, 20, 256));
    // Failures land at the first byte, right after the 13-byte header, inside the 768-byte
    // 256-colour table that follows, and past that table.
    for (std::uint64_t at : {0u, 13u, 400u, 800u}) {
        SCOPED_TRACE(at);
        MemoryStream stream(bytes);
        stream.FailReadAt(at);
        GifImage image;
        EXPECT_THROW(ReadGifImage(stream, kNoLimit, image), FileError);
    }
}

}  // namespace
}  // namespace zendrix
