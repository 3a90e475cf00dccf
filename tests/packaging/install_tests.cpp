// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// `cmake --install` into a temporary DESTDIR, then the tools a Debian desktop uses judge what
// was installed. The installed programs are not run: in the test build they carry sanitizers.
namespace zendrix {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::TempFolder;
using testing_support::ToolRun;

// The application ID from the build names the desktop, metainfo, MIME and icon files.
const std::string kId = ZENDRIX_APP_ID;

// Splits text at '\n'. A trailing newline adds no empty last line, and '\r' stays in the line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs of spaces and tabs as one space, none at either end.
std::string Collapsed(const std::string& text) {
    // For example, "  a\t b " becomes "a b". A leading space is skipped while out is empty, and
    // the loop below trims the trailing one.
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Output joins stdout and stderr so a failure message shows both and an emptiness check covers
// both.
std::string Output(const ToolRun& run) { return run.out + run.err; }

class InstallTest : public testing::Test {
protected:
    // This runs once for the whole suite. It installs with prefix /usr into dest, so files land
    // under dest/usr, and records every non-directory path relative to dest. It then builds the
    // MIME cache inside the installed share.
    static void SetUpTestSuite() {
        s_root = std::make_unique<TempFolder>("zendrix-install");
        s_dest = s_root->Path() / "dest";
        s_install = RunProgram("env", {"DESTDIR=" + s_dest.string(), CMAKE_COMMAND, "--install", BUILD_DIR,
                                       "--prefix", "/usr"},
                               s_root->Path());
        // If the install created nothing there is nothing to list. SetUp then fails each test with
        // the install's output.
        if (!fs::exists(s_dest)) return;
        for (const auto& entry : fs::recursive_directory_iterator(s_dest)) {
            if (!entry.is_directory()) s_installed.insert(fs::relative(entry.path(), s_dest).string());
        }
        // As the shared-mime-info package's trigger does after an install.
        s_mimeUpdate = RunProgram("env", {"XDG_DATA_HOME=" + Share().string(), "XDG_DATA_DIRS=/usr/share",
                                          "update-mime-database", (Share() / "mime").string()},
                                  s_root->Path());
    }
    // Releases the temporary folder after the suite's last test.
    static void TearDownTestSuite() { s_root.reset(); }

    // Every fixture test stops at once if the install failed.
    void SetUp() override { ASSERT_EQ(s_install.status, 0) << Output(s_install); }

    static fs::path Share() { return s_dest / "usr/share"; }
    static fs::path Scratch() { return s_root->Path(); }

    // These statics are shared by all InstallTest tests and filled in SetUpTestSuite.
    static std::unique_ptr<TempFolder> s_root;
    static fs::path s_dest;
    static ToolRun s_install;
    static ToolRun s_mimeUpdate;
    static std::set<std::string> s_installed;
};

std::unique_ptr<TempFolder> InstallTest::s_root;
fs::path InstallTest::s_dest;
ToolRun InstallTest::s_install;
ToolRun InstallTest::s_mimeUpdate;
std::set<std::string> InstallTest::s_installed;

// The installed set must match exactly, so a missing or extra file fails. Both programs must also
// be executable by others.
TEST_F(InstallTest, PutsEveryFileInPlaceAndNothingElse) {
    std::set<std::string> expected = {
        "usr/bin/zendrix",
        "usr/bin/zendrix-pal",
        "usr/share/applications/" + kId + ".desktop",
        "usr/share/metainfo/" + kId + ".metainfo.xml",
        "usr/share/mime/packages/" + kId + ".xml",
        "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
        "usr/share/man/man1/zendrix.1.gz",
        "usr/share/man/man1/zendrix-pal.1.gz",
        "usr/share/doc/zendrix/copyright",
    };
    for (const char* size : {"16", "32", "48", "128", "256"}) {
        expected.insert("usr/share/icons/hicolor/" + std::string(size) + "x" + size + "/apps/" + kId + ".png");
    }
    EXPECT_EQ(s_installed, expected);
    for (const char* program : {"usr/bin/zendrix", "usr/bin/zendrix-pal"}) {
        SCOPED_TRACE(program);
        const fs::perms perms = fs::status(s_dest / program).permissions();
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
    }
}

// Each validator must exit with 0. All but appstreamcli must also print nothing, and for
// appstreamcli only the status counts. The MIME update run in setup must likewise have succeeded
// silently.
TEST_F(InstallTest, ValidatorsFindNothingToSay) {
    struct Check {
        const char* name;
        std::vector<std::string> command;
    };
    const std::string desktop = (Share() / "applications" / (kId + ".desktop")).string();
    const std::string metainfo = (Share() / "metainfo" / (kId + ".metainfo.xml")).string();
    const Check checks[] = {
        {"desktop entry", {"desktop-file-validate", desktop}},
        {"metainfo", {"appstreamcli", "validate", "--no-net", metainfo}},
        // The tree as a whole: the metainfo's launchable names the installed desktop entry.
        {"installed tree", {"appstreamcli", "validate-tree", "--no-net", (s_dest / "usr").string()}},
        {"MIME package", {"xmllint", "--noout", (Share() / "mime/packages" / (kId + ".xml")).string()}},
        {"icon", {"xmllint", "--noout", (Share() / "icons/hicolor/scalable/apps" / (kId + ".svg")).string()}},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.name);
        // The first element is the program and the rest are its arguments.
        const std::vector<std::string> args(check.command.begin() + 1, check.command.end());
        const ToolRun run = RunProgram(check.command.front(), args, Scratch());
        EXPECT_EQ(run.status, 0) << Output(run);
        if (check.command.front() != "appstreamcli") {
            EXPECT_EQ(Output(run), "");
        }
    }
    EXPECT_EQ(s_mimeUpdate.status, 0) << Output(s_mimeUpdate);
    EXPECT_EQ(Output(s_mimeUpdate), "");
}

// Each PNG rendering must declare in its header the width and height its folder names.
TEST_F(InstallTest, IconRenderingsHaveTheirSizes) {
    for (const int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = testing_support::FileContents(Share() / "icons/hicolor" / dir / "apps" / (kId + ".png"));
        // 24 bytes covers the 8-byte signature and the IHDR chunk's length, type, width and
        // height.
        ASSERT_GE(png.size(), 24u);
        // Byte 0 of the signature is not ASCII, and "PNG" follows at bytes 1..3.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // IHDR: big-endian width at byte 16, height at byte 20.
        auto word = [&](std::size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(word(16), size);
        EXPECT_EQ(word(20), size);
    }
}

// GPL-3.0 or later, said the same way to each reader: AppStream's SPDX expression and Debian's
// machine-readable copyright file, read by Debian's own parser in strict mode.
TEST_F(InstallTest, LicenceIsStatedForEachReader) {
    const std::string metainfo = testing_support::FileContents(Share() / "metainfo" / (kId + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<project_license>GPL-3.0-or-later</project_license>"), std::string::npos);

    const fs::path copyright = Share() / "doc/zendrix/copyright";
    const char* const parse = R"(
import sys
from debian.copyright import Copyright, FilesParagraph
with open(sys.argv[1], encoding="utf-8") as f:
    c = Copyright(f, strict=True)
print(c.header.format)
for p in c.all_files_paragraphs():
    print(" ".join(p.files), "|", p.license.synopsis)
for p in c.all_license_paragraphs():
    print("licence", p.license.synopsis, "/usr/share/common-licenses/GPL-3" in p.license.text)
)";
    const ToolRun run = RunProgram("/usr/bin/python3", {"-c", parse, copyright.string()}, Scratch());
    ASSERT_EQ(run.status, 0) << Output(run);
    // The expected output is one format line, one Files paragraph covering "*" under GPL-3+, and
    // one GPL-3+ licence paragraph that refers to the common-licenses text.
    EXPECT_EQ(run.out,
              "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
              "* | GPL-3+\n"
              "licence GPL-3+ True\n");
    EXPECT_EQ(run.err, "");
}

// Every source file names its licence in its first lines, so a file copied out of the tree
// keeps it.
TEST(SourceTree, EveryFileCarriesItsLicenceIdentifier) {
    // This test needs no install. It walks the source tree itself.
    const std::string tag = "SPDX-License-Identifier: GPL-3.0-or-later";
    const fs::path root = PROJECT_SOURCE_DIR;
    std::vector<std::string> missing;
    std::size_t checked = 0;
    // A file is checked if it has a source extension, is named CMakeLists.txt, or starts with
    // "#!". A script carries the tag on its second line, after the interpreter line, and any other
    // file on its first. A file too short to have that line counts as missing.
    auto check = [&](const fs::path& path) {
        const std::string ext = path.extension().string();
        const bool source = ext == ".h" || ext == ".cpp" || ext == ".cmake" || path.filename() == "CMakeLists.txt";
        const std::string text = testing_support::FileContents(path);
        // rfind at position 0 tests only for a prefix.
        const bool script = text.rfind("#!", 0) == 0;
        if (!source && !script) return;
        const std::vector<std::string> lines = Lines(text);
        const std::size_t first = script ? 1 : 0;
        ++checked;
        if (lines.size() <= first || lines[first].find(tag) == std::string::npos) {
            missing.push_back(fs::relative(path, root).string());
        }
    };
    check(root / "CMakeLists.txt");
    for (const char* folder : {"model", "files", "view", "art", "ui", "tools", "tests", "bench", "scripts", "packaging", ".ci"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file()) check(entry.path());
        }
    }
    // A positive count keeps an empty walk from passing.
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(missing, std::vector<std::string>{});
}

// The desktop entry, the metainfo and the MIME package name the same file types, and the
// entry's icon and program are installed.
TEST_F(InstallTest, DesktopEntryAgreesWithTheOtherFiles) {
    const std::string desktop = testing_support::FileContents(Share() / "applications" / (kId + ".desktop"));
    const std::string metainfo = testing_support::FileContents(Share() / "metainfo" / (kId + ".metainfo.xml"));
    const std::string mime = testing_support::FileContents(Share() / "mime/packages" / (kId + ".xml"));

    // Each line is split at its first '='. A key repeated later overwrites the earlier value.
    std::map<std::string, std::string> entry;
    for (const std::string& line : Lines(desktop)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) entry[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::set<std::string> entryTypes;
    std::istringstream list(entry["MimeType"]);
    // MimeType is split at ';'. Its trailing ';' adds no empty type.
    for (std::string type; std::getline(list, type, ';');) entryTypes.insert(type);

    // Collects the first capture group of every match in the text.
    auto matches = [](const std::string& text, const std::regex& pattern) {
        std::set<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
            found.insert((*it)[1]);
        }
        return found;
    };
    const std::set<std::string> packageTypes = matches(mime, std::regex("<mime-type type=\"([^\"]+)\""));
    const std::set<std::string> providedTypes = matches(metainfo, std::regex("<mediatype>([^<]+)</mediatype>"));
    // The set must not be empty, or the equalities below could pass with nothing listed.
    EXPECT_FALSE(entryTypes.empty());
    EXPECT_EQ(entryTypes, packageTypes);
    EXPECT_EQ(entryTypes, providedTypes);

    EXPECT_EQ(entry["Icon"], kId);
    // %f passes a single file to the program.
    EXPECT_EQ(entry["Exec"], "zendrix %f");
    // X11 task bars match windows by WM_CLASS, which Qt takes from the program's name.
    EXPECT_EQ(entry["StartupWMClass"], "zendrix");
    // The entry's icon must exist as an installed 48x48 PNG, and TryExec must name an installed
    // program.
    EXPECT_TRUE(s_installed.count("usr/share/icons/hicolor/48x48/apps/" + entry["Icon"] + ".png"));
    EXPECT_TRUE(s_installed.count("usr/bin/" + entry["TryExec"]));
    EXPECT_NE(metainfo.find("<id>" + kId + "</id>"), std::string::npos);

    // The newest release, listed first, is the version the programs report.
    std::smatch release;
    // regex_search takes the first release element, which is the newest.
    ASSERT_TRUE(std::regex_search(metainfo, release, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(release[1], ZENDRIX_PROJECT_VERSION);
}

// What a file manager and xdg-mime would call each file, with the installed package on top
// of the system's database.
TEST_F(InstallTest, RecognisesPaletteFiles) {
    const fs::path files = Scratch() / "files";
    fs::create_directory(files);
    {
        // A 1024-byte zeroed palette serves as input for each conversion below.
        std::ofstream(files / "seed.pal", std::ios::binary) << std::string(1024, '\0');
    }
    struct Written {
        const char* name;
        const char* kind;
    };
    // Each target is written by zendrix-pal in the named format. Names without an extension, or in
    // upper case, make the type depend on contents or case-insensitive globs.
    for (const Written& w : {Written{"sunset.pal", "jasc"}, Written{"SUNSET-NAMELESS", "jasc"},
                             Written{"OLD.PAL", "riff"}, Written{"riff-nameless", "riff"},
                             Written{"table.pal", "rgb24"}, Written{"packed.pal", "bgr15"}}) {
        const ToolRun run = RunProgram(ZENDRIX_PAL_EXE, {"convert", (files / "seed.pal").string(),
                                                         (files / w.name).string(), w.kind},
                                       Scratch());
        ASSERT_EQ(run.status, 0) << w.name << ": " << Output(run);
    }
    std::ofstream(files / "colours.gpl") << "GIMP Palette\nName: colours\n#\n255 0 0\tred\n";
    std::ofstream(files / "colours.hex") << "ff0000\n00ff00\n";
    // This file is 772 zero bytes.
    std::ofstream(files / "colours.act", std::ios::binary) << std::string(772, '\0');

    struct Case {
        const char* file;
        const char* type;
    };
    const Case cases[] = {
        {"sunset.pal", "application/x-jasc-palette"},
        {"SUNSET-NAMELESS", "application/x-jasc-palette"},
        {"OLD.PAL", "application/x-riff-palette"},
        {"riff-nameless", "application/x-riff-palette"},
        {"table.pal", "application/x-raw-palette"},
        {"packed.pal", "application/x-raw-palette"},
        {"colours.gpl", "application/x-gimp-palette"},
        {"colours.hex", "application/x-hex-palette"},
        {"colours.act", "application/x-act-palette"},
    };
    // GIO_USE_VFS=local keeps gio on the local file backend.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + Share().string(), "XDG_DATA_DIRS=/usr/share",
                                          "GIO_USE_VFS=local"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (files / c.file).string();

        // The variables are passed to gio through env.
        std::vector<std::string> gio = env;
        gio.insert(gio.end(), {"gio", "info", "--attributes=standard::content-type", path});
        const ToolRun glib = RunProgram("env", gio, Scratch());
        EXPECT_EQ(glib.status, 0) << Output(glib);
        EXPECT_NE(glib.out.find("standard::content-type: " + std::string(c.type) + "\n"), std::string::npos)
            << "gio: " << Output(glib);

        // The reader xdg-mime uses outside a desktop session.
        std::vector<std::string> perl = env;
        // --brief prints just the type, so the output can be compared whole.
        perl.insert(perl.end(), {"mimetype", "--brief", path});
        const ToolRun mimetype = RunProgram("env", perl, Scratch());
        EXPECT_EQ(mimetype.status, 0) << Output(mimetype);
        EXPECT_EQ(mimetype.out, std::string(c.type) + "\n") << "mimetype: " << Output(mimetype);
    }
}

// What gio and the reader xdg-mime uses outside a desktop session call `path`, with the MIME
// databases under `dataDirs` alone.
void ExpectType(const fs::path& path, const fs::path& dataDirs, const std::string& type, const fs::path& scratch) {
    // XDG_DATA_HOME points at a path not created here, so only the databases under dataDirs count.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (scratch / "no-home").string(),
                                          "XDG_DATA_DIRS=" + dataDirs.string(), "GIO_USE_VFS=local"};
    std::vector<std::string> gio = env;
    gio.insert(gio.end(), {"gio", "info", "--attributes=standard::content-type", path.string()});
    const ToolRun glib = RunProgram("env", gio, scratch);
    EXPECT_NE(glib.out.find("standard::content-type: " + type + "\n"), std::string::npos) << "gio: " << Output(glib);
    std::vector<std::string> perl = env;
    perl.insert(perl.end(), {"mimetype", "--brief", path.string()});
    const ToolRun mimetype = RunProgram("env", perl, scratch);
    EXPECT_EQ(mimetype.out, type + "\n") << "mimetype: " << Output(mimetype);
}

// KDE's MIME data (libkf5coreaddons-data, which Krita pulls in) gives "*.hex" to Intel HEX,
// text/x-hex, with the same glob weight as ours: the contents then decide. Each database is
// built as an installed system's is, from the system's packages (KDE's left out), ours and,
// for the second, KDE's definition of text/x-hex as Debian 12 ships it.
TEST_F(InstallTest, RecognisesHexPalettesWithAndWithoutKdesIntelHex) {
    const std::string kdeHex =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"text/x-hex\">\n"
        "    <sub-class-of type=\"text/plain\"/>\n"
        "    <comment>Intel hexadecimal object file</comment>\n"
        "    <glob pattern=\"*.hex\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const fs::path files = Scratch() / "hex-files";
    fs::create_directories(files);
    const std::string hexPalette = "application/x-hex-palette";
    // Samples marked as palettes must be palettes in both databases. The firmware sample, made of
    // Intel HEX records starting with ':', must become text/x-hex only once KDE's type is present.
    const struct {
        const char* name;
        std::string bytes;
        bool palette;
    } samples[] = {
        {"lospec.hex", "1a1c2c\n5d275d\nb13e53\nef7d57\nffcd75\na7f070\n38b764\n257179\n", true},
        {"two.hex", "ff0000\n00ff00\n", true},
        {"upper-crlf.hex", "FF8000\r\nA0B0C0\r\n", true},
        {"hash.hex", "#ff0000\n#00ff00\n", true},
        {"paintnet.hex", "\xEF\xBB\xBF;paint.net Palette File\r\n;Colors: 1\r\nFFFF0000\r\n", true},
        {"colours-without-name", "ff0000\n00ff00\n0000ff\n", true},
        {"firmware.hex",
         ":10010000214601360121470136007EFE09D2190140\n:100110002146017E17C20001FF5F16002148011928\n:00000001FF\n",
         false},
    };
    // The samples are written once and read against both databases.
    for (const auto& sample : samples) std::ofstream(files / sample.name, std::ios::binary) << sample.bytes;

    for (const bool kde : {false, true}) {
        SCOPED_TRACE(kde ? "with KDE's text/x-hex" : "without KDE's text/x-hex");
        const fs::path data = Scratch() / (kde ? "with-kde" : "without-kde");
        const fs::path packages = data / "mime/packages";
        fs::create_directories(packages);
        for (const auto& entry : fs::directory_iterator("/usr/share/mime/packages")) {
            const std::string name = entry.path().filename().string();
            // Copies the system's package definitions, leaving out kde5.xml and any system copy of
            // this program's package. The copy from DESTDIR then takes its place.
            if (entry.path().extension() == ".xml" && name != "kde5.xml" && name != kId + ".xml") {
                fs::copy_file(entry.path(), packages / name);
            }
        }
        fs::copy_file(Share() / "mime/packages" / (kId + ".xml"), packages / (kId + ".xml"));
        if (kde) std::ofstream(packages / "kde-hex.xml") << kdeHex;
        // PKGSYSTEM_ENABLE_FSYNC=0 tells update-mime-database not to fsync what it writes.
        const ToolRun update = RunProgram(
            "env", {"PKGSYSTEM_ENABLE_FSYNC=0", "update-mime-database", (data / "mime").string()}, Scratch());
        ASSERT_EQ(update.status, 0) << Output(update);

        for (const auto& sample : samples) {
            SCOPED_TRACE(sample.name);
            // Without KDE's type every sample, the firmware too, is a hex palette. With it, only
            // the true palettes are.
            ExpectType(files / sample.name, data, sample.palette || !kde ? hexPalette : "text/x-hex", Scratch());
        }
    }
}

struct ManualPage {
    const char* program;
    const char* page;
};

// Pairs each program from the build with its manual page file.
const ManualPage kPages[] = {
    {ZENDRIX_EXE, "zendrix.1.gz"},
    {ZENDRIX_PAL_EXE, "zendrix-pal.1.gz"},
};

TEST_F(InstallTest, ManualPagesFormatWithoutWarnings) {
    for (const ManualPage& m : kPages) {
        SCOPED_TRACE(m.page);
        // --warnings sends groff warnings to stderr, which must stay empty. -l reads the page from
        // a file, -Z skips post-processing, and the empty MANROFFSEQ sets no preprocessors.
        const ToolRun run = RunProgram(
            "env", {"LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80", "man", "--warnings", "-E", "UTF-8", "-l",
                    "-Tutf8", "-Z", (Share() / "man/man1" / m.page).string()},
            Scratch());
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.out.empty());
        EXPECT_EQ(run.err, "");
    }
}

// Every usage line of a program's --help opens a line of its page's synopsis, and every
// command or option the help lists is a term the page explains.
TEST_F(InstallTest, ManualPagesMatchTheHelp) {
    for (const ManualPage& m : kPages) {
        SCOPED_TRACE(m.page);
        const ToolRun help = RunProgram(m.program, {"--help"}, Scratch());
        ASSERT_EQ(help.status, 0) << Output(help);
        // This rendering is plain ASCII at width 200, without hyphenation or justification, so
        // lines do not wrap or split and can be compared with --help text.
        const ToolRun page = RunProgram(
            "env", {"LC_ALL=C", "MANWIDTH=200", "man", "-P", "cat", "-E", "ascii", "--no-hyphenation",
                    "--no-justification", "-l", (Share() / "man/man1" / m.page).string()},
            Scratch());
        ASSERT_EQ(page.status, 0) << Output(page);

        std::vector<std::string> synopsis;
        std::set<std::string> terms;
        bool inSynopsis = false;
        for (const std::string& line : Lines(page.out)) {
            // Section headings are unindented. inSynopsis stays true only from the SYNOPSIS
            // heading up to the next heading.
            if (!line.empty() && line[0] != ' ') inSynopsis = line == "SYNOPSIS";
            const std::string text = Collapsed(line);
            if (inSynopsis && !text.empty()) synopsis.push_back(text);
            // The first word of every indented line counts as a term the page explains.
            if (!text.empty() && line[0] == ' ') terms.insert(text.substr(0, text.find(' ')));
        }

        bool inUsage = false;
        int usageLines = 0;
        for (const std::string& line : Lines(help.out)) {
            // A usage block starts at a line beginning "Usage:" and ends at the next empty line.
            // Each of its lines, with "Usage:" removed and spaces collapsed, must start some
            // synopsis line.
            if (line.rfind("Usage:", 0) == 0) inUsage = true;
            if (line.empty()) inUsage = false;
            if (inUsage) {
                const std::string wanted = Collapsed(line.rfind("Usage:", 0) == 0 ? line.substr(6) : line);
                ++usageLines;
                EXPECT_TRUE(std::any_of(synopsis.begin(), synopsis.end(),
                                        [&](const std::string& s) { return s.rfind(wanted, 0) == 0; }))
                    << "usage line missing from the synopsis: " << wanted;
            }
            std::smatch item;
            // A help item is a line indented by two spaces, then a word, then two or more spaces.
            // regex_match requires the whole line to fit, and the word must be a page term.
            if (std::regex_match(line, item, std::regex("  ([^ ]+)  +.*"))) {
                EXPECT_TRUE(terms.count(item[1])) << "not explained by the page: " << item[1];
            }
        }
        // Each program must list at least two usage lines.
        EXPECT_GE(usageLines, 2);
    }
}

}  // namespace
}  // namespace zendrix
