// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/quoted_name.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

using namespace std::string_literals;

// Pairs the bytes of a name with the exact text QuotedName must return. The second test also hands
// that text to bash as a single word.
struct NameCase {
    const char* name;
    std::string raw;
    std::string shown;
};

// Printable UTF-8, spaces and single quotes pass through unchanged. A run of control bytes, DEL or
// bytes that do not form valid UTF-8 goes into $'...' with letter or three-digit octal escapes,
// and the text around it into single quotes, all joined into one word: "a\nb.pal" gives
// 'a'$'\n''b.pal'.
const NameCase kNames[] = {
    {"plain", "palette.pal", "palette.pal"},
    {"empty", "", ""},
    {"spaces and quotes", "my 'odd' name.pal", "my 'odd' name.pal"},
    {"UTF-8 letters", "\xC3\xBCnter \xCE\xA9 \xF0\x9F\x8E\xA8.pal", "\xC3\xBCnter \xCE\xA9 \xF0\x9F\x8E\xA8.pal"},
    {"a newline", "a\nb.pal", "'a'$'\\n''b.pal'"},
    {"a terminal title", "x\x1B]0;owned\ay.pal", "'x'$'\\033'']0;owned'$'\\a''y.pal'"},
    {"a screen clear", "a\x1B[2J", "'a'$'\\033''[2J'"},
    {"a control first", "\tname", "$'\\t''name'"},
    {"a control last", "name\r", "'name'$'\\r'"},
    {"only controls", "\b\v\f", "$'\\b\\v\\f'"},
    {"a quote beside a control", "q'\tz", "'q'\\'$'\\t''z'"},
    {"a quote first", "'\n", "\\'$'\\n'"},
    {"DEL", "a\x7F", "'a'$'\\177'"},
    {"NUL", "a\0b"s, "'a'$'\\000''b'"},
    {"C1 control", "c\xC2\x85" "d", "'c'$'\\302\\205''d'"},
    {"not UTF-8", "l\xE9t", "'l'$'\\351''t'"},
    {"overlong", "\xC0\xAF", "$'\\300\\257'"},
    {"surrogate", "\xED\xA0\x80", "$'\\355\\240\\200'"},
    {"cut short", "ab\xE2\x82", "'ab'$'\\342\\202'"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
};

TEST(QuotedName, ControlCharactersMakeOneShellWord) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotedName(c.raw), c.shown);
    }
}

// The shell turns each quoted name back into its bytes.
TEST(QuotedName, TheShellReadsTheNameBack) {
    testing_support::TempFolder folder("zendrix-quoted");
    for (const NameCase& c : kNames) {
        // Names left unchanged are not quoted for the shell, so bash would not read them back as
        // one word. fputs stops at the first NUL, so a name holding one would be cut short.
        if (c.shown == c.raw || c.raw.find('\0') != std::string::npos) continue;
        SCOPED_TRACE(c.name);
        const std::string out = (folder / "out").string();
        // printf %s writes the decoded word with no newline added, so the file holds exactly the
        // name's bytes.
        const std::string command = "printf %s " + c.shown + " >" + testing_support::ShellQuoted(out);
        std::FILE* shell = popen("/bin/bash", "w");
        ASSERT_NE(shell, nullptr);
        std::fputs(command.c_str(), shell);
        // pclose waits for bash to end and gives 0 only when it exited with 0.
        ASSERT_EQ(pclose(shell), 0);
        EXPECT_EQ(testing_support::FileContents(out), c.raw);
    }
}

}  // namespace
}  // namespace zendrix
