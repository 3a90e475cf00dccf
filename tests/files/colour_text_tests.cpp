// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "files/colour_text.h"

namespace zendrix {
namespace {

// The output is '#' followed by two lower-case, zero-padded digits per component, so (1, 2, 3) is
// "#010203".
TEST(FormatColourHex, LowerCaseWithTwoDigitsPerComponent) {
    EXPECT_EQ(FormatColourHex(MakeColorRef(0, 0, 0)), "#000000");
    EXPECT_EQ(FormatColourHex(MakeColorRef(255, 255, 255)), "#ffffff");
    EXPECT_EQ(FormatColourHex(MakeColorRef(0xAB, 0x0C, 0x5F)), "#ab0c5f");
    EXPECT_EQ(FormatColourHex(MakeColorRef(1, 2, 3)), "#010203");
}

// Hex is accepted with or without '#', in either case, with three digits doubled ("#f80" is
// ff8800). Three decimal components are accepted, separated by commas, blanks or both, with
// leading zeros up to three digits ("007"). Surrounding whitespace and line endings are trimmed.
TEST(ParseColourText, AcceptedForms) {
    const struct {
        const char* text;
        ColorRef colour;
    } cases[] = {
        {"#ab0c5f", MakeColorRef(0xAB, 0x0C, 0x5F)},
        {"#AB0C5F", MakeColorRef(0xAB, 0x0C, 0x5F)},
        {"ab0C5f", MakeColorRef(0xAB, 0x0C, 0x5F)},
        {"102030", MakeColorRef(0x10, 0x20, 0x30)},
        {"#f80", MakeColorRef(0xFF, 0x88, 0x00)},
        {"#FFF", MakeColorRef(255, 255, 255)},
        {"10, 20, 30", MakeColorRef(10, 20, 30)},
        {"10,20,30", MakeColorRef(10, 20, 30)},
        {"10 20 30", MakeColorRef(10, 20, 30)},
        {"10 ,  20\t,30", MakeColorRef(10, 20, 30)},
        {"0 0 0", MakeColorRef(0, 0, 0)},
        {"255,255,255", MakeColorRef(255, 255, 255)},
        {"007 08 9", MakeColorRef(7, 8, 9)},
        {"  #ab0c5f\n", MakeColorRef(0xAB, 0x0C, 0x5F)},
        {"\t1 2 3\r\n", MakeColorRef(1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto colour = ParseColourText(c.text);
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(*colour, c.colour);
    }
}

// Refused are wrong digit counts, "0x" or a blank after '#', and trailing text. Also refused are
// components over 255 or longer than three digits ("0255"), signs and decimals. Empty fields, two
// or four components, other separators, a line break inside, and a non-breaking space as separator
// are refused too.
TEST(ParseColourText, RefusedTexts) {
    const char* const cases[] = {
        "",        "   ",         "#",          "#ab0c5",      "#ab0c5f0",   "ab0c5",     "ab0c5f0",
        "abc",     "#abg",        "#gg0000",    "ab 0c 5f",    "0xab0c5f",   "# ab0c5f",  "#ab0c5f;",
        "256,0,0", "1,2",         "1,2,3,4",    "1,,2,3",      ",1,2,3",     "1,2,3,",    "-1,2,3",
        "+1,2,3",  "1.5,2,3",     "0255,0,0",   "rgb(1,2,3)",  "1;2;3",      "123",       "1 2 3 x",
        "12\n3 4", "#ab0c5f #00", "1\xC2\xA0" "2 3",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_FALSE(ParseColourText(text).has_value());
    }
}

TEST(ParseColourText, ReadsBackWhatFormatWrites) {
    // v × 7 wraps in the uint8_t cast. The 52 colours cover many blue values, and each must
    // survive FormatColourHex and ParseColourText unchanged.
    for (unsigned v = 0; v < 256; v += 5) {
        const ColorRef colour = MakeColorRef(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                             static_cast<std::uint8_t>(v * 7));
        EXPECT_EQ(ParseColourText(FormatColourHex(colour)), colour) << v;
    }
}

}  // namespace
}  // namespace zendrix
